#pragma once

#include "platform/db/sqlcipherfile.h"

#include <QProcess>
#include <QString>

// Reads a monthly archive file from outside the program, with the sqlcipher and sqlite3 commands.
namespace mailtest {

struct Befehlsergebnis
{
    int code = -1;
    QString ausgabe;
};

// Runs the sqlcipher or sqlite3 command on a file with the given statements on its input.
inline Befehlsergebnis befehl(const QString &programm, const QString &datei, const QString &eingabe)
{
    QProcess prozess;
    prozess.start(programm, { QStringLiteral("-batch"), datei });
    prozess.write(eingabe.toUtf8());
    prozess.closeWriteChannel();
    prozess.waitForFinished(20000);
    return { prozess.exitStatus() == QProcess::NormalExit ? prozess.exitCode() : -1,
        QString::fromUtf8(prozess.readAllStandardOutput() + prozess.readAllStandardError()).trimmed() };
}

// The statements behind the raw page key of the passphrase.
inline QString mitSchluessel(const QString &kennwort, const QString &sql)
{
    return QStringLiteral("PRAGMA key = \"%1\";\n%2\n").arg(kalvero::db::SqlCipherFile::rawKey(kennwort), sql);
}

} // namespace mailtest
