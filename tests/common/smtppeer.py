"""A small SMTP server for tests: plain, STARTTLS or TLS from the first byte, with
optional login, writing every accepted message into a folder as N.eml. A recipient whose address begins with
"abgelehnt" is refused with 550; a message for one that begins with "abbruch" makes the
server close the connection after the data instead of answering.

usage: smtppeer.py MODE OUTDIR [CERT KEY USER PASSWORD]
MODE is plain, starttls or implicit. Prints "port N" once it listens on 127.0.0.1."""
import asyncio
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

mode, outdir = sys.argv[1], sys.argv[2]
cert = key = user = password = None
if len(sys.argv) > 3:
    cert, key, user, password = sys.argv[3:7]


class Ablage:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("abgelehnt"):
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(a.lower().startswith("abbruch") for a in envelope.rcpt_tos):
            server.transport.close()
            return "421 closing"
        name = os.path.join(outdir, "%d.eml" % len(os.listdir(outdir)))
        with open(name, "wb") as f:
            f.write(envelope.original_content or envelope.content)
        return "250 OK"


def pruefen(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and user is not None
          and auth_data.login == user.encode() and auth_data.password == password.encode())
    return AuthResult(success=ok, handled=False)


context = None
if cert:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)


def fabrik():
    return SMTP(Ablage(), hostname="localhost",
                tls_context=context if mode == "starttls" else None,
                require_starttls=(mode == "starttls"),
                authenticator=pruefen if user else None,
                # aiosmtpd only counts STARTTLS as encryption; TLS from the first byte is too.
                auth_require_tls=(mode == "starttls"))


loop = asyncio.new_event_loop()
server = loop.run_until_complete(loop.create_server(
    fabrik, host="127.0.0.1", port=0, ssl=context if mode == "implicit" else None))
print("port %d" % server.sockets[0].getsockname()[1], flush=True)
loop.run_forever()
