// The lists over the calendar, each opened as the user opens it (a new window shown), on a main
// database of generated contacts (skewed German surnames) with ten calendar rows per contact over
// five years up to three months ahead: five plain appointments, two follow-ups (all but one in
// thirty of the past ones done) and three recorded activities; besides every contact's birthday,
// services with follow-up dates, tasks and a call journal. Timed per run, each step with the
// event processing that paints the grids:
// - the activity list "Aktivitaeten Stammdaten": show, the record bar's "last" and "first";
// - the follow-up list: show (first tab), "erledigte WV einblenden", the report choice that
//   orders by adviser, the second tab, its "last";
// - the today view: show, "Datum bis" a week ahead, "last" in its follow-ups.
// Each step's wall time, median and slowest, and the median of the process's processor time.
//   bench_terminlisten [contacts] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "benchdb.h"
#include "contacts/lists/aktivitaetenstammdaten.h"
#include "contacts/lists/terminlistenregeln.h"
#include "contacts/lists/wiedervorlagenliste.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "correspondence/heute/today.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_calendar.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QMap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// The steps in the order they were first timed, each with its runs: wall time and this process's
// processor time (which load on the machine stretches less; PostgreSQL's server work is not in it).
class Schritte
{
public:
    template <typename Arbeit> void messen(const QString &name, Arbeit arbeit)
    {
        if (!m_zeiten.contains(name))
            m_namen << name;
        QElapsedTimer uhr;
        uhr.start();
        const double prozessor = bench::prozessorzeitDesProzesses();
        arbeit();
        QApplication::processEvents();
        m_zeiten[name] << bench::millisekunden(uhr);
        m_prozessor[name] << bench::prozessorzeitDesProzesses() - prozessor;
    }

    void ausgeben(QTextStream &out) const
    {
        for (const QString &name : m_namen) {
            const QList<double> &zeiten = m_zeiten[name];
            out << "  " << name << ": " << bench::median(zeiten) << " / "
                << *std::max_element(zeiten.cbegin(), zeiten.cend()) << " ms (processor "
                << bench::median(m_prozessor[name]) << " ms)\n";
        }
    }

private:
    QStringList m_namen;
    QMap<QString, QList<double>> m_zeiten;
    QMap<QString, QList<double>> m_prozessor;
};

void aktivitaetenMessen(const std::shared_ptr<db::Connection> &verbindung, Schritte &schritte)
{
    TAktivitaetenStammdaten fenster(verbindung);
    schritte.messen(u"activity list: show"_s, [&] { fenster.show(); });
    db::QueryDataset &liste = fenster.tablekontaktgespr();
    schritte.messen(u"activity list: last"_s, [&] { liste.last(); });
    schritte.messen(u"activity list: first"_s, [&] { liste.first(); });
    fenster.close();
}

void wiedervorlagenMessen(const std::shared_ptr<db::Connection> &verbindung, Schritte &schritte)
{
    TWiedervorlagenliste fenster(verbindung);
    schritte.messen(u"follow-up list: show (first tab)"_s, [&] { fenster.show(); });
    schritte.messen(u"follow-up list: erledigte WV einblenden"_s, [&] {
        fenster.erledigteEinblenden().setChecked(true);
        fenster.listeLaden();
    });
    schritte.messen(u"follow-up list: report choice by adviser"_s, [&] {
        fenster.berichtsauswahl().setCurrentText(terminlisten::berichtNachBetreuer);
        fenster.listeLaden();
    });
    schritte.messen(u"follow-up list: first tab last"_s, [&] { fenster.tablewiedervorlagenalle().last(); });
    schritte.messen(u"follow-up list: second tab"_s, [&] { fenster.seiten().setCurrentIndex(1); });
    schritte.messen(u"follow-up list: second tab last"_s, [&] { fenster.querywvstamm().last(); });
    fenster.close();
}

void heuteMessen(const std::shared_ptr<db::Connection> &verbindung, Schritte &schritte)
{
    TToday fenster(verbindung, pw().programmpfad + u"Today.INI"_s);
    fenster.resize(1200, 800);
    schritte.messen(u"today view: show"_s, [&] { fenster.show(); });
    schritte.messen(u"today view: Datum bis a week ahead"_s, [&] {
        fenster.DatumBis().setDate(Clock::today().addDays(7));
        fenster.aktualisieren();
    });
    schritte.messen(
        u"today view: follow-ups last"_s, [&] { fenster.abfrage(Todayliste::Wiedervorlagen).last(); });
    fenster.close();
}

void listenMessen(db::Dialect dialect, const QString &engine, int kontakte, int laeufe, const QString &ordner)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_terminlisten_%1"_s.arg(kontakte));
    schema::createMainDatabase(*verbindung);
    bench::Kalenderumfang umfang;
    umfang.kontakte = kontakte;
    umfang.termine = 10 * kontakte;
    umfang.wiedervorlagenZehntel = 2;
    umfang.aktivitaetenZehntel = 3;
    umfang.leistungen = kontakte / 4;
    umfang.aufgaben = kontakte / 10;
    umfang.anrufe = 5 * kontakte;
    bench::generateCalendar(*verbindung, umfang, Clock::now());

    pw() = Programmwerte {};
    setzeProgrammpfade(pw(), ordner);
    auto dm = std::make_unique<TDM2>();
    DM2 = dm.get();
    dm->setzeHauptverbindung(verbindung);
    auto gf = std::make_unique<TGF>(pw().programmpfad);
    GF = gf.get();
    // The messages are counted, not shown: a modal box would stop the run.
    RecordingMessageSink meldungen;
    ScopedMessageSink aktiv(meldungen);

    Schritte schritte;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        aktivitaetenMessen(verbindung, schritte);
        wiedervorlagenMessen(verbindung, schritte);
        heuteMessen(verbindung, schritte);
    }
    QTextStream out(stdout);
    out << engine << ", " << kontakte << " contacts, " << umfang.termine << " calendar rows, " << laeufe
        << " runs (median / slowest):\n";
    schritte.ausgeben(out);
    if (!meldungen.texts().isEmpty())
        out << "  messages: " << meldungen.texts().join(u" | "_s) << "\n";
    out.flush();
    GF = nullptr;
    gf.reset();
    DM2 = nullptr;
    dm.reset();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    db::setSchemaProvider(&schema::mainCatalogue());
    QTemporaryDir ordner;
    const QString programmordner = ordner.path() + u"/"_s;
    qputenv("KALVERO_HOME", programmordner.toUtf8());
    bench::aufBeidenMaschinen(argc, argv, 20000,
        [&](db::Dialect dialect, const QString &engine, int kontakte, int laeufe) {
            listenMessen(dialect, engine, kontakte, laeufe, programmordner);
        });
    return 0;
}
