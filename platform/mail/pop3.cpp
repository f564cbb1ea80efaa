/*
 * Drives a POP3 mailbox over a blocking socket: log in, list and fetch messages, mark some for
 * deletion, quit. Plain commands go through command(), which sends one line and insists on +OK.
 * RETR and DELE instead wait in m_requests, whose first m_sent entries are already with the
 * server, and takeAnswer() pairs them with answers in order. Received bytes gather in m_buffer,
 * from which readLine() and multiline() cut one answer and leave what follows for the next call. A
 * failure closes the connection and clears this state before it throws, so the caller has to
 * connect() again.
 */
#include "platform/mail/pop3.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>

namespace kalvero::mail {

namespace {

QString serverText(const QByteArray &answer)
{
    QByteArray text = answer.trimmed();
    if (text.startsWith("-ERR"))
        text = text.mid(4).trimmed();
    return QString::fromLatin1(text.left(200));
}

// The system's certificate authorities, read once: reading and decoding the whole store takes
// longer than fetching many messages.
const QList<QSslCertificate> &systemAuthorities()
{
    static const QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    return authorities;
}

} // namespace

Pop3Session::Pop3Session(const ServerAccount &account, const Pop3Limits &limits)
    : m_account(account)
    , m_limits(limits)
{ }

Pop3Session::~Pop3Session()
{
    close();
}

bool Pop3Session::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Callers build the message before this runs, which matters because close() destroys the socket
// that errorString() and state() are asked about. Closing first also means that no later call can
// read an answer left over from the failed exchange.
void Pop3Session::fail(MailError::Stage stage, const QString &message)
{
    close();
    throw MailError(stage, message);
}

void Pop3Session::connect()
{
    close();
    m_socket = std::make_unique<QSslSocket>();
    if (m_account.tls != TlsMode::None) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> authorities = systemAuthorities();
        if (!m_account.extraCaFile.isEmpty())
            authorities += QSslCertificate::fromPath(m_account.extraCaFile, QSsl::Pem);
        tls.setCaCertificates(authorities);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_socket->setSslConfiguration(tls);
    }
    m_socket->setReadBufferSize(0);

    const auto port = static_cast<quint16>(m_account.port);
    if (m_account.tls == TlsMode::Implicit)
        m_socket->connectToHostEncrypted(m_account.host, port);
    else
        m_socket->connectToHost(m_account.host, port);
    if (!m_socket->waitForConnected(m_account.timeoutMs))
        fail(MailError::Stage::Connect, QStringLiteral("Der POP3-Server %1:%2 ist nicht erreichbar: %3")
                                            .arg(m_account.host)
                                            .arg(m_account.port)
                                            .arg(m_socket->errorString()));
    // Requests go out in one write each: nothing is held back waiting for more to send.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_account.tls == TlsMode::Implicit)
        startTls();

    const QByteArray greeting = readLine();
    if (!greeting.startsWith("+OK"))
        fail(MailError::Stage::Connect,
            QStringLiteral("Der POP3-Server grüßt nicht wie erwartet: %1").arg(serverText(greeting)));
    if (m_account.tls == TlsMode::StartTls) {
        command("STLS", MailError::Stage::Connect);
        m_socket->startClientEncryption();
        startTls();
    }
    const QByteArray user = m_account.user.toUtf8();
    const QByteArray password = m_account.password.toUtf8();
    // A line break would end the command early, and the server would take the remainder as a
    // command of its own.
    if (user.contains('\n') || user.contains('\r') || password.contains('\n') || password.contains('\r'))
        fail(MailError::Stage::Connect, QStringLiteral("Benutzername oder Passwort enthalten einen Zeilenumbruch."));
    command("USER " + user, MailError::Stage::Connect);
    command("PASS " + password, MailError::Stage::Connect);
    readCapabilities();
}

// CAPA (RFC 2449) after the login, where the server names what it offers to this user; a
// server without CAPA gets one command at a time.
void Pop3Session::readCapabilities()
{
    // Not sent through command(), which would close the session on a refusal: here -ERR only
    // leaves m_pipelining false.
    send("CAPA\r\n");
    if (!readLine().startsWith("+OK"))
        return;
    for (const QByteArray &line : multiline(64 * 1024).split('\n'))
        if (line.trimmed().toUpper() == "PIPELINING")
            m_pipelining = true;
}

bool Pop3Session::pipelining() const
{
    return m_pipelining;
}

// Waits for the handshake of a TLS connection; a certificate that does not pass ends it.
void Pop3Session::startTls()
{
    if (m_socket->waitForEncrypted(m_account.answerTimeoutMs))
        return;
    QStringList reasons;
    for (const QSslError &error : m_socket->sslHandshakeErrors())
        reasons << error.errorString();
    if (reasons.isEmpty())
        reasons << m_socket->errorString();
    fail(MailError::Stage::Connect,
        QStringLiteral("Die sichere Verbindung zum POP3-Server ist gescheitert, das Zertifikat wird "
                       "nicht anerkannt oder TLS nicht angeboten: %1")
            .arg(reasons.join(QStringLiteral("; "))));
}

// Writes whole command lines, each with its line end.
void Pop3Session::send(const QByteArray &lines)
{
    m_socket->write(lines);
    // One deadline for the whole block: each turn waits only for the time left, so a server that
    // takes the bytes in slowly cannot stretch it.
    const QDeadlineTimer deadline(m_account.answerTimeoutMs);
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime())) || deadline.hasExpired())
            fail(MailError::Stage::Transfer, QStringLiteral("Die Verbindung zum POP3-Server wurde unterbrochen."));
    }
}

// Waits for more of the server's answer within the deadline and appends it to the buffer.
void Pop3Session::nachlesen()
{
    // Bytes that already arrived are taken without waiting, since waitForReadyRead() waits for new
    // ones. The time limit starts afresh with each call, so a long message may take longer in
    // total.
    if (!m_socket->bytesAvailable() && !m_socket->waitForReadyRead(m_account.answerTimeoutMs))
        fail(MailError::Stage::Transfer,
            m_socket->state() == QAbstractSocket::ConnectedState
                ? QStringLiteral("Der POP3-Server antwortet nicht (Zeitüberschreitung).")
                : QStringLiteral("Die Verbindung zum POP3-Server wurde unterbrochen."));
    m_buffer += m_socket->readAll();
}

QByteArray Pop3Session::readLine()
{
    for (;;) {
        // The buffer may hold several answers: from "+OK 2 320\r\n+OK\r\n" this returns "+OK 2
        // 320" and leaves "+OK\r\n" for the next reader.
        const qsizetype end = m_buffer.indexOf("\r\n");
        if (end >= 0) {
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            return line;
        }
        if (m_buffer.size() > m_limits.maxLineBytes)
            fail(MailError::Stage::Transfer, QStringLiteral("Der POP3-Server sendet eine zu lange Zeile."));
        nachlesen();
    }
}

QByteArray Pop3Session::command(const QByteArray &line, MailError::Stage stage)
{
    // With requests outstanding, the next line read would answer the oldest of them and not this
    // command.
    Q_ASSERT(m_requests.empty());
    if (!isConnected())
        fail(stage, QStringLiteral("Keine Verbindung zum POP3-Server."));
    send(line + "\r\n");
    const QByteArray answer = readLine();
    if (!answer.startsWith("+OK")) {
        const bool login = line.startsWith("USER") || line.startsWith("PASS");
        fail(stage, (login ? QStringLiteral("Der POP3-Server hat die Anmeldung abgelehnt: %1")
                           : QStringLiteral("Der POP3-Server meldet einen Fehler: %1"))
                        .arg(serverText(answer)));
    }
    return answer;
}

// The lines up to the terminating ".", each ending as the server sent it, with the
// leading dot of stuffed lines removed.
QByteArray Pop3Session::multiline(qint64 limit)
{
    QByteArray out;
    qsizetype from = 0; // start of the line not yet taken from m_buffer
    for (;;) {
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n", from);
            if (end < 0)
                break;
            // A line of a lone dot ends the answer. What follows it stays buffered: with
            // pipelining it is the start of the next answer.
            if (end - from == 1 && m_buffer.at(from) == '.') {
                m_buffer.remove(0, end + 2);
                return out;
            }
            // For "..a\r\n" at the start of the buffer, end is 3 and skip 1, so 3 + 2 - 0 - 1 = 4
            // bytes are copied: ".a\r\n". An empty line starts with the carriage return and is
            // copied whole.
            const qsizetype skip = m_buffer.at(from) == '.' ? 1 : 0;
            out.append(m_buffer.constData() + from + skip, end + 2 - from - skip);
            from = end + 2;
        }
        // What remains is a line without its end, perhaps with the carriage return there and the
        // line feed still on its way; keeping it lets the next search find the pair.
        m_buffer.remove(0, from);
        from = 0;
        if (out.size() + m_buffer.size() > limit)
            fail(MailError::Stage::Transfer,
                QStringLiteral("Die Nachricht ist größer als %1 MB und wird nicht abgeholt.")
                    .arg(limit / (1024 * 1024)));
        nachlesen();
    }
}

Pop3Session::Mailbox Pop3Session::stat()
{
    const QList<QByteArray> parts = command("STAT", MailError::Stage::Transfer).split(' ');
    bool countOk = false;
    bool sizeOk = false;
    Mailbox box;
    if (parts.size() >= 3) {
        box.count = parts.at(1).toInt(&countOk);
        box.octets = parts.at(2).toLongLong(&sizeOk);
    }
    // The upper bound matters beyond this answer, as uidl() and sizes() allocate a list of as many
    // entries as the count they are given.
    if (!countOk || !sizeOk || box.count < 0 || box.count > m_limits.maxListEntries)
        fail(MailError::Stage::Transfer, QStringLiteral("Der POP3-Server nennt keine gültige Anzahl von Nachrichten."));
    return box;
}

QList<QString> Pop3Session::uidl(int count)
{
    QList<QString> ids(count);
    send("UIDL\r\n");
    const QByteArray answer = readLine();
    if (!answer.startsWith("+OK"))
        return ids;
    // 80 bytes an entry hold a seven-digit number, a space, the 70 characters kept of an id and
    // the line end: 7 + 1 + 70 + 2.
    const QByteArray list = multiline(qint64(m_limits.maxListEntries) * 80);
    for (const QByteArray &line : list.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // Unreadable lines and the empty piece after the last line feed give 0 and are passed
        // over. "2 abc" fills ids[1]; a message that is not listed keeps an empty id.
        const int number = parts.size() == 2 ? parts.at(0).toInt() : 0;
        if (number >= 1 && number <= count)
            ids[number - 1] = QString::fromLatin1(parts.at(1).left(70));
    }
    return ids;
}

QList<qint64> Pop3Session::sizes(int count)
{
    QList<qint64> octets(count, 0);
    command("LIST", MailError::Stage::Transfer);
    const QByteArray list = multiline(qint64(m_limits.maxListEntries) * 80);
    for (const QByteArray &line : list.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        const int number = parts.size() >= 2 ? parts.at(0).toInt() : 0;
        if (number >= 1 && number <= count)
            octets[number - 1] = parts.at(1).toLongLong();
    }
    return octets;
}

// A server that lacks TOP answers -ERR, which throws and closes the session, so this cannot be
// called just to try whether TOP is offered.
QByteArray Pop3Session::top(int number, int lines)
{
    command("TOP " + QByteArray::number(number) + ' ' + QByteArray::number(lines), MailError::Stage::Transfer);
    return multiline(m_limits.maxMessageBytes);
}

QByteArray Pop3Session::retrieve(int number)
{
    Q_ASSERT(m_requests.empty());
    requestRetrieve(number);
    return takeAnswer();
}

void Pop3Session::markDeleted(int number)
{
    Q_ASSERT(m_requests.empty());
    requestDelete(number);
    takeAnswer();
}

void Pop3Session::requestRetrieve(int number)
{
    request("RETR " + QByteArray::number(number), true);
}

void Pop3Session::requestDelete(int number)
{
    request("DELE " + QByteArray::number(number), false);
}

void Pop3Session::request(const QByteArray &line, bool multiline)
{
    m_requests.push_back({ line, multiline });
}

// Sends the requests not sent yet in one write: all of them when pipelining, else only the oldest.
void Pop3Session::sendRequests()
{
    if (!isConnected())
        fail(MailError::Stage::Transfer, QStringLiteral("Keine Verbindung zum POP3-Server."));
    // until is the end of the part that should be with the server. With three queued and one sent,
    // pipelining gives 3 and sends the other two; without it until is 1 and nothing goes out.
    const size_t until = m_pipelining ? m_requests.size() : std::min<size_t>(1, m_requests.size());
    QByteArray lines;
    for (size_t i = m_sent; i < until; ++i)
        lines += m_requests.at(i).line + "\r\n";
    if (lines.isEmpty())
        return;
    m_sent = until;
    send(lines);
}

QByteArray Pop3Session::takeAnswer()
{
    Q_ASSERT(!m_requests.empty());
    sendRequests();
    // sendRequests() has made sure that the front request is out, so m_sent is at least 1 and
    // cannot wrap below zero. The copy is needed because pop_front() destroys the entry.
    const Request oldest = m_requests.front();
    m_requests.pop_front();
    --m_sent;
    const QByteArray answer = readLine();
    // One refusal ends the session: the requests still queued are dropped, and deletions marked
    // before it are not carried out.
    if (!answer.startsWith("+OK"))
        fail(MailError::Stage::Transfer,
            QStringLiteral("Der POP3-Server meldet einen Fehler: %1").arg(serverText(answer)));
    return oldest.multiline ? multiline(m_limits.maxMessageBytes) : answer;
}

void Pop3Session::quit()
{
    if (!isConnected())
        return;
    try {
        // The server deletes in answer to this, so a failure is passed on: the caller must not
        // take the marked messages for deleted.
        command("QUIT", MailError::Stage::Transfer);
    } catch (const MailError &) {
        close();
        throw;
    }
    close();
}

void Pop3Session::close()
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    m_buffer.clear();
    m_requests.clear();
    m_sent = 0;
    m_pipelining = false;
}

} // namespace kalvero::mail
