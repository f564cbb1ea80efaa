// The contact list on a main database of generated contacts (German surnames, skewed as real
// ones are): showing the window (the list's first page), the filter on search characteristics,
// the letter jumps and the hand-over of 2 000 selected rows to the mail-merge recipients.
//   bench_kontaktlisten [contacts] [runs]
//   (PostgreSQL too when KALVERO_TEST_PGHOST is set; KALVERO_BENCH_REUSE=1 takes the database of an
//   earlier run with as many contacts again, see kontaktbestand.h)
#include "benchdb.h"
#include "kontaktbestand.h"
#include "contacts/lists/kontaktliste.h"
#include "contacts/lists/listenfenster.h"
#include "contacts/lists/serienbriefempfaenger.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMap>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// Needs at least one value: on an empty list max_element returns the end iterator, which must not
// be dereferenced.
double listenHoechstwert(const QList<double> &werte)
{
    return *std::max_element(werte.cbegin(), werte.cend());
}

// Times the work in milliseconds together with the events it leaves queued: processEvents runs
// inside the measured span, so painting and queued slots set off by a click count too. 2 500 000
// ns come out as 2.5.
template <typename Arbeit> double listenZeit(Arbeit arbeit)
{
    QElapsedTimer uhr;
    uhr.start();
    arbeit();
    QApplication::processEvents();
    return uhr.nsecsElapsed() / 1e6;
}

void listenMessen(db::Dialect dialect, const QString &engine, int kontakte, int laeufe, const QString &ordner)
{
    auto verbindung = bench::kontaktbestand(dialect, kontakte);

    // The program values are global and this function runs once per engine, so they start from
    // their defaults each time. The paths follow at once, because the reset wipes them and TGF
    // below is built from programmpfad.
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
    QTextStream out(stdout);
    out << engine << ", " << kontakte << " contacts, " << laeufe << " runs each (median / max):\n";
    QList<double> oeffnen, filter, aufheben, uebergabe;
    QMap<QString, QList<double>> buchstaben;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        TKontaktliste fenster(verbindung);
        fenster.resize(1200, 760);
        oeffnen << listenZeit([&] { fenster.show(); });
        // The choice is made outside the measured span; only the click is timed. The two
        // characteristics together cover about 21 percent of the contacts: 1/7 with Golf, and 1/13
        // of the remaining 6/7 with Segeln.
        fenster.suchmerkmal(0).setCurrentText(u"Golf"_s);
        fenster.suchmerkmal(2).setCurrentText(u"Segeln"_s);
        filter << listenZeit([&] { fenster.btnDatenAbrufenClick(); });
        aufheben << listenZeit([&] { fenster.btnFilterAufhebenClick(); });
        for (const QString &buchstabe : { u"M"_s, u"S"_s, u"Z"_s })
            buchstaben[buchstabe] << listenZeit([&] { fenster.buchstabeClick(buchstabe); });
        fenster.mehrfachauswahl().setChecked(true);
        QTableView &gitter = fenster.wwDBGrid1();
        gitter.clearSelection();
        // Rows 0 to 1999, both ends included, make the 2 000, so the model must hold that many.
        // The Rows flag widens column 0 to whole rows; Select adds to what is selected, hence the
        // clearSelection before it.
        gitter.selectionModel()->select(
            QItemSelection(gitter.model()->index(0, 0), gitter.model()->index(1999, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        uebergabe << listenZeit([&] { fenster.serienbriefClick(); });
        fenster.close();
    }
    const auto zeile = [&](const char *was, const QList<double> &zeiten) {
        out << "  " << was << ": " << bench::median(zeiten) << " / " << listenHoechstwert(zeiten) << " ms\n";
    };
    zeile("show the list (first page)", oeffnen);
    zeile("filter Golf oder Segeln", filter);
    zeile("lift the filter", aufheben);
    // QMap walks its keys in order, so the letters print as M, S, Z. The pointer from qPrintable
    // is valid only until the call ends, which suffices because zeile writes at once.
    for (auto it = buchstaben.cbegin(); it != buchstaben.cend(); ++it)
        zeile(qPrintable(u"letter jump "_s + it.key()), it.value());
    zeile("hand over 2 000 selected rows", uebergabe);
    if (!meldungen.texts().isEmpty())
        out << "  messages: " << meldungen.texts().join(u" | "_s) << "\n";
    out << "  recipients written: "
        << verbindung->scalar(u"SELECT COUNT(*) FROM "_s + serienbrief::empfaengertabelle).toInt() << "\n";
    out.flush();
    // Each global pointer is cleared before its object is destroyed, so it never dangles, and GF
    // goes before DM2, the reverse of their creation.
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
    const QStringList argumente = app.arguments().mid(1);
    const int kontakte = argumente.size() > 0 ? argumente.at(0).toInt() : 100000;
    const int laeufe = argumente.size() > 1 ? argumente.at(1).toInt() : 10;
    db::setSchemaProvider(&schema::mainCatalogue());
    // The directory is deleted with this object at the end of main, so it has to outlive both
    // engine runs, which use it as their program folder.
    QTemporaryDir ordner;
    const QString programmordner = ordner.path() + u"/"_s;
    qputenv("KALVERO_HOME", programmordner.toUtf8());
    listenMessen(db::Dialect::Sqlite, u"sqlite"_s, kontakte, laeufe, programmordner);
    if (bench::postgresConfigured())
        listenMessen(db::Dialect::Postgres, u"postgres"_s, kontakte, laeufe, programmordner);
    return 0;
}
