// Opening a letter in the letter editor and laying out its preview, on a main database with
// 20 000 contacts (skewed German surnames, as the contact benchmarks use), three letters each
// with a body of about a page in rich text, 200 named defaults and 200 text templates:
// - the editor made and loaded for one letter (its row, the defaults and templates with their
//   sample rows, the lookups, the bound page of 27 blocks);
// - the preview of "BriefvorlageDB": the template read and laid out over the letter, the
//   settings row and the contact, and its first page painted at screen resolution.
//   bench_brief [contacts] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "correspondence/briefe/brief.h"

#include "benchdb.h"
#include "core/datamodule/dm2.h"
#include "correspondence/briefe/briefregeln.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/db/dataset.h"
#include "platform/report/datasetrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportpainter.h"
#include "platform/report/templateparser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;
using kalvero::bench::millisekunden;

// A body of about one page, with bold and italic passages, as the editor stores it.
QString haupttext()
{
    QString html;
    for (int absatz = 0; absatz < 6; ++absatz)
        html += u"<p>wir bestätigen Ihnen gern die Änderung Ihres Vertrags. <b>Der Beitrag beträgt ab dem "
                "1. Juli 125,00 € im Monat.</b> Bitte prüfen Sie die beigefügten Unterlagen und senden "
                "Sie uns die <i>unterschriebene Erklärung</i> zurück. Für Rückfragen stehe ich Ihnen gern "
                "zur Verfügung.</p>"_s;
    return mitSchrift(html, QFont(u"Arial"_s, 10), true);
}

void briefeAnlegen(db::Connection &verbindung, int kontakte)
{
    bench::generateContacts(verbindung, kontakte);
    const QString text = haupttext();
    verbindung.exec(
        u"INSERT INTO Letter (Referenz, AdresseBild, Anrede, Betreff, Haupttext, Gruss, Datum)"
        " SELECT Referenz, AdresseBild, Briefanrede1, 'Ihr Vertrag', :text, 'Mit freundlichen Grüßen',"
        " '10.03.2026' FROM stamm"_s,
        { { u"text"_s, text } });
    verbindung.exec(u"INSERT INTO Letter (Referenz, Haupttext) SELECT Referenz, :text FROM stamm"_s,
        { { u"text"_s, text } });
    verbindung.exec(u"INSERT INTO Letter (Referenz, Haupttext) SELECT Referenz, :text FROM stamm"_s,
        { { u"text"_s, text } });
    bench::fuellen(verbindung, u"INSERT INTO LetterGlobal (Einstellung, Kopf, Fusslinks) VALUES (?, ?, ?)"_s,
        200, [](QSqlQuery &q, int i) {
            q.bindValue(0, u"Einstellung %1"_s.arg(i));
            q.bindValue(1, u"Kopf %1"_s.arg(i));
            q.bindValue(2, u"Bankverbindung %1"_s.arg(i));
        });
    bench::fuellen(verbindung, u"INSERT INTO LetterVorlagen (Vorlage, Betreff, Haupttext) VALUES (?, ?, ?)"_s,
        200, [&](QSqlQuery &q, int i) {
            q.bindValue(0, u"Vorlage %1"_s.arg(i));
            q.bindValue(1, u"Betreff %1"_s.arg(i));
            q.bindValue(2, text);
        });
}

void briefMessen(db::Dialect dialekt, const QString &engine, int kontakte, int laeufe)
{
    const auto verbindung = bench::freshDatabase(dialekt, u"bench_brief"_s);
    schema::createMainDatabase(*verbindung);
    briefeAnlegen(*verbindung, kontakte);
    TDM2 modul;
    DM2 = &modul;
    modul.setzeHauptverbindung(verbindung);
    const report::ReportTemplate vorlage = report::TemplateParser::load(u":/berichte/BriefvorlageDB.kbr"_s);

    QList<double> oeffnen, vorschau, zusammen;
    for (int i = 0; i < laeufe; ++i) {
        // A letter of a contact in the middle of the table, another one each run.
        const QString id = verbindung
                               ->scalar(u"SELECT MIN(ID) FROM Letter WHERE Referenz = :r"_s,
                                   { { u"r"_s, double(kontakte / 2 + i) } })
                               .toString();
        QElapsedTimer uhr;
        uhr.start();
        TBrief editor(verbindung);
        editor.laden(id);
        editor.show();
        QApplication::processEvents();
        oeffnen << millisekunden(uhr);

        uhr.restart();
        report::ReportData daten;
        daten.setVariable(u"berichtsvariable05"_s, QString());
        daten.addSource(u"tablesysdat"_s, std::make_unique<report::DatasetRowSource>(*modul.tablesysdat));
        daten.addSource(u"tableBrief"_s, std::make_unique<report::DatasetRowSource>(editor.brief()));
        if (modul.tablestamm->active())
            daten.addSource(u"tablestamm"_s, std::make_unique<report::DatasetRowSource>(*modul.tablestamm));
        const report::PreparedReport bericht = report::ReportEngine::prepare(vorlage, daten);
        QImage seite(
            827, 1169, QImage::Format_ARGB32_Premultiplied); // A4 at 100 dpi, as the preview shows it
        seite.fill(Qt::white);
        QPainter maler(&seite);
        report::paintPage(maler, bericht, 0, {});
        maler.end();
        vorschau << millisekunden(uhr);
        zusammen << oeffnen.last() + vorschau.last();
    }
    DM2 = nullptr;
    QTextStream(stdout) << engine << ", " << kontakte << " contacts, " << 3 * kontakte
                        << " letters, median of " << laeufe << " runs:\n"
                        << "    letter editor made and loaded: " << median(oeffnen) << " ms\n"
                        << "    preview of BriefvorlageDB laid out and painted: " << median(vorschau)
                        << " ms\n"
                        << "    both: " << median(zusammen) << " ms\n";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    db::setSchemaProvider(&schema::mainCatalogue());
    bench::aufBeidenMaschinen(argc, argv, 20000, briefMessen);
    return 0;
}
