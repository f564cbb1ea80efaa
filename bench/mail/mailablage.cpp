// Appending to the month's archive file as it fills: the time of one ZentraleAblageADD (open
// with the key, insert the row with its 6 KB message, close) measured at every 1000th row up
// to the given count.
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "mail/zentraleablage.h"
#include "messung.h"
#include "platform/db/connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace kalvero::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number becomes 0; the loop then never runs and nothing is printed.
    const int zeilen = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    QTemporaryDir ordner;
    const QString ablage = ordner.path() + u"/AblageDB/"_s;
    QDir().mkpath(ablage);

    // Recipients' names as the contacts hold them: skewed German surnames.
    QStringList namen;
    {
        // The block ends the query and then the connection before the measuring starts; only the
        // list of names outlives it.
        kalvero::db::setSchemaProvider(&kalvero::schema::mainCatalogue());
        auto db = kalvero::db::Connection::openSqlite(ordner.filePath(u"namen.db"_s), u"namen"_s);
        kalvero::schema::createMainDatabase(*db);
        generateContacts(*db, 2000);
        QSqlQuery q = db->exec(u"SELECT Nachname, Vorname, Email FROM stamm"_s);
        // Three fields packed into one string, surname, first name and address, in the order in
        // which the loop below splits them.
        while (q.next())
            namen << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
    }
    const QString eml = ordner.filePath(u"gesendet.eml"_s);
    const QDateTime jetzt(QDate(2026, 12, 17), QTime(9, 30));
    QList<double> bisher;
    for (int i = 1; i <= zeilen; ++i) {
        // The names repeat once i passes the size of the list, which must not be empty because of
        // the modulo.
        const QStringList name = namen.at(i % namen.size()).split(u'|');
        Ablagemail mail;
        mail.datum = jetzt;
        mail.absenderAdresse = u"ina@example.de"_s;
        mail.absenderName = u"Ina Brandt"_s;
        mail.empfaenger = { { name.value(2), name.value(1) + u' ' + name.value(0) } };
        mail.betreff = u"Ihr Vertrag, Frau/Herr %1"_s.arg(name.value(0));
        mail.anlagen = { u"Vertrag_%1.pdf"_s.arg(i) };
        mail.messageId = u"%1.kalvero@example.de"_s.arg(i);
        QFile datei(eml);
        // The message file is overwritten for each row before the clock starts, so writing it is
        // not timed. Its body is 6000 bytes.
        datei.open(QIODevice::WriteOnly | QIODevice::Truncate);
        datei.write(QByteArray("Subject: ") + mail.betreff.toUtf8() + "\r\n\r\n" + QByteArray(6000, 'x'));
        datei.close();
        QElapsedTimer uhr;
        uhr.start();
        // The time passed is the same for each row, so all of them belong to one month and the
        // archive keeps growing.
        ZentraleAblageADD(
            ablage, u"Kennwort-der-Installation"_s, u"Ausgang"_s, mail.absenderAdresse, mail, eml, jetzt);
        bisher << millisekunden(uhr);
        // The last row prints too, so a remainder is not lost: 2500 rows give lines at 1000, 2000
        // and 2500, the last covering 500 appends.
        if (i % 1000 == 0 || i == zeilen) {
            std::printf("rows %6d: median of the appends since the last line %.2f ms, slowest %.2f ms\n", i,
                median(bisher), *std::max_element(bisher.begin(), bisher.end()));
            // Shows progress at once even when the output goes to a file or a pipe, where it would
            // be buffered.
            std::fflush(stdout);
            // Each line covers only its own stretch, so growing append times show up instead of
            // being averaged away.
            bisher.clear();
        }
    }
    return 0;
}
