/*
 * Shows a dialog that, one second after it appears, analyses the SQLite main database and,
 * depending on a global switch, also takes it over into the server database. Timer1Timer does the
 * whole run in one call and hands the analysis and the takeover callbacks that write to the
 * report, the labels, the progress bar and the grid. These callbacks process pending events so
 * that the window repaints during the long call. The work database in m_arbeit is created by the
 * run, read by the grid and removed when the window closes or is destroyed.
 */
#include "dbadmin/dbstatuscheck.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/start/datenbankverbindung.h"
#include "dbadmin/dateianalyse.h"
#include "dbadmin/datenuebernahme.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace da = kalvero::schema::dateianalyse;
namespace du = kalvero::schema::datenuebernahme;

// The widgets are created without a parent; the dialog becomes their parent, and so their owner,
// when their layouts are attached to it.
TDBStatusCheck::TDBStatusCheck(QWidget *parent)
    : QDialog(parent)
    , DBText1(new QLabel)
    , labelaccessok(new QLabel)
    , labelanalyse(new QLabel)
    , lblcommand(new QLabel)
    , Memo1(new QPlainTextEdit)
    , wwDBGrid1(new QTableWidget(0, 7))
    , fortschrittsbalken(new QProgressBar)
    , statusDatum(new QLabel)
    , statusZeit(new QLabel)
    , statusText(new QLabel)
    , Button6(new QPushButton(u"Tabellenstrukturen SQLite ermitteln"_s))
{
    setObjectName(u"DBStatusCheck"_s);
    setWindowTitle(u"DBStatusCheck"_s);
    setMinimumSize(800, 600);
    auto *kopf = new QFormLayout;
    kopf->addRow(u"Analyse der SQLite-Datenbank:"_s, DBText1);
    kopf->addRow(u"Verbindungsaufbau mit Datenbank:"_s, labelaccessok);
    kopf->addRow(u"Analyse:"_s, labelanalyse);
    kopf->addRow(u"Datenübernahme:"_s, lblcommand);
    Memo1->setObjectName(u"Memo1"_s);
    Memo1->setReadOnly(true);
    wwDBGrid1->setObjectName(u"wwDBGrid1"_s);
    // The order must match the texts in tabellenZeigen, which also addresses Status as column 4
    // and Import as column 5.
    wwDBGrid1->setHorizontalHeaderLabels({ u"Sortierschlüssel"_s, u"Tabellenname"_s, u"SollZeilen"_s,
        u"IstZeilen"_s, u"Status"_s, u"Import"_s, u"Uebertragen"_s });
    wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    wwDBGrid1->hide();
    Button6->setObjectName(u"Button6"_s);
    Button6->hide(); // the timer starts the analysis; the user only watches
    auto *status = new QStatusBar;
    status->setObjectName(u"AdvOfficeStatusBar1"_s);
    status->addWidget(statusDatum);
    status->addWidget(statusZeit);
    fortschrittsbalken->setFixedWidth(160);
    status->addWidget(fortschrittsbalken);
    status->addWidget(statusText, 1);
    DBText1->setWordWrap(true);
    fortschrittsbalken->setFormat(u"%p %"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(kopf);
    layout->addWidget(new QLabel(u"Bericht:"_s));
    layout->addWidget(Memo1, 1);
    layout->addWidget(wwDBGrid1, 2);
    layout->addWidget(Button6);
    layout->addWidget(status);
    const QDateTime jetzt = kalvero::Clock::now();
    const QLocale deutsch(QLocale::German);
    statusDatum->setText(deutsch.toString(jetzt.date(), u"dd.MM.yyyy"_s));
    statusZeit->setText(deutsch.toString(jetzt.time(), u"HH:mm"_s));
    // The button leads to the same slot as the timer, where m_gestartet prevents a second run.
    connect(Button6, &QPushButton::clicked, this, &TDBStatusCheck::Timer1Timer);
}

TDBStatusCheck::~TDBStatusCheck()
{
    // Covers a window that goes without closeEvent having run. After closeEvent the pointer is
    // null and nothing is left to do.
    if (m_arbeit)
        m_arbeit->entfernen();
}

// Timer1Timer sets this value only from the result of automatischeUebernahme; a run that ends
// earlier leaves it at its initial value.
int TDBStatusCheck::datenuebernahmeabgebrochen() const
{
    return m_abgebrochen;
}

void TDBStatusCheck::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (GF)
        GF->translation(this);
    // The delay lets the window appear before the long run begins. Showing it twice within the
    // second starts two timers, and the later one returns at once in Timer1Timer.
    if (!m_gestartet)
        QTimer::singleShot(1000, this, &TDBStatusCheck::Timer1Timer);
}

void TDBStatusCheck::closeEvent(QCloseEvent *event)
{
    // The work database is only needed while the window shows its result.
    if (m_arbeit) {
        m_arbeit->entfernen();
        // With the pointer cleared, tabellenZeigen returns early and the destructor does not
        // remove the database again.
        m_arbeit.reset();
    }
    QDialog::closeEvent(event);
}

void TDBStatusCheck::bericht(const QString &zeile)
{
    Memo1->appendPlainText(zeile);
    // The status bar shows the last line, shortened to its width; the report holds it whole.
    statusText->setToolTip(zeile);
    statusText->setText(statusText->fontMetrics().elidedText(zeile, Qt::ElideRight, statusText->width()));
    // Lets the new line appear while Timer1Timer is still running. User input stays queued, so a
    // click cannot interfere in the middle of a step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TDBStatusCheck::fortschritt(int position, int maximum)
{
    // The maximum comes first, because QProgressBar ignores a value outside its range: after a
    // phase of 12 steps, position 13 of 300 would be dropped.
    fortschrittsbalken->setMaximum(maximum);
    fortschrittsbalken->setValue(position);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TDBStatusCheck::Timer1Timer()
{
    if (m_gestartet)
        return;
    // Set before the first call of bericht, which processes events and could let a second timer
    // fire. It is not reset, so one dialog object makes at most one run.
    m_gestartet = true;
    const Programmwerte &werte = pw();
    Memo1->clear();
    bericht(u"Starte Analyse"_s);
    auto &lokal = *DM2->tablelocalsysdat;
    const QString pfad = lokal.active() ? lokal.field(u"Datenbankpfad"_s).asString() : QString();
    DBText1->setText(pfad);
    if (pfad.isEmpty()) {
        meldungen().information(u"Sie müssen zuerst die SQLite-Datenbank auswählen"_s);
        return;
    }
    // Only the folder of the configured path is used; the file name is fixed.
    const QString datei = ordnerVon(pfad) + u"persdat.db"_s;
    std::shared_ptr<kalvero::db::Connection> haupt;
    try {
        // Checked before opening, because SQLite by default creates a missing file, and an empty
        // database would then be analysed.
        if (!QFileInfo::exists(datei))
            throw kalvero::db::DbError(u"Die Datenbank %1 fehlt."_s.arg(datei));
        haupt = kalvero::db::Connection::openSqlite(datei, u"ADOConAccess"_s);
        m_arbeit = std::make_unique<da::Arbeitsdatenbank>(
            da::Arbeitsdatenbank::dateiname(werte.temppfad, kalvero::Clock::today()));
    } catch (const kalvero::db::DbError &) {
        labelaccessok->setText(u"ERROR"_s);
        return;
    }
    labelaccessok->setText(u"OK"_s);
    bericht(u"Erfolgreiche Verbindung zur Datenbank"_s);

    const da::Rueckmeldung analyse { [this](const QString &z) { bericht(z); },
        [this](const QString &t) {
            labelanalyse->setText(t);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        [this](int p, int m) { fortschritt(p, m); } };
    try {
        // With 0 only the analysis runs: its verdict is shown and the window closes. Other values
        // go on to the takeover, which does its own analysis.
        if (automatischedatenuebernahme == 0) {
            const da::Ergebnis ergebnis = da::analysieren(*haupt, datei, *m_arbeit, werte.temppfad, analyse);
            meldungen().information(da::urteil(ergebnis));
            // closeEvent removes the work database here, so nothing after this call may use
            // m_arbeit.
            close();
            return;
        }
        // The callbacks are matched by position to the fields bericht, befehl, fortschritt,
        // tabelleFertig and meldung. Several have the same signature, so a swapped pair would
        // still compile.
        const du::Rueckmeldung uebernahme { [this](const QString &z) { bericht(z); },
            [this](const QString &b) {
                lblcommand->setText(b);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            },
            [this](int p, int m) { fortschritt(p, m); },
            [this](const QString &) {
                // The grid appears when the rows begin to move.
                wwDBGrid1->show();
                tabellenZeigen();
            },
            [](const QString &text) { meldungen().warning(text); } };
        // Returns 0 only for a takeover without failures; with another value the dialog is not
        // accepted.
        m_abgebrochen = du::automatischeUebernahme(
            *haupt, datei, *m_arbeit, werte.temppfad, neuzugang, neusqldatenbank, analyse, uebernahme);
        if (wwDBGrid1->isVisible())
            tabellenZeigen();
        // After a failure the window stays open for the user to read the report.
        if (m_abgebrochen == 0)
            accept();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

// Rebuilds the whole grid from VBTabellen on each call. Sorting by falling status puts failed
// tables (2) above finished ones (1).
void TDBStatusCheck::tabellenZeigen()
{
    if (!m_arbeit)
        return;
    const QLocale deutsch(QLocale::German);
    QSqlQuery zeilen
        = m_arbeit->verbindung().exec(uR"(SELECT "Sortierschlüssel", Tabellenname, AnzahlDatensaetze,
        Datenzeilen, Status, TabelleImportieren, Uebertragen FROM VBTabellen ORDER BY Status DESC, "Sortierschlüssel")"_s);
    wwDBGrid1->setRowCount(0);
    while (zeilen.next()) {
        const int zeile = wwDBGrid1->rowCount();
        wwDBGrid1->insertRow(zeile);
        const int sortierschluessel = zeilen.value(0).toInt();
        const int status = zeilen.value(4).toInt();
        // The sixth text is empty because that column shows a check box. The time must be parsed
        // in the format in which the takeover stores it; a table without one gets an empty cell.
        const QStringList texte { QString::number(sortierschluessel), zeilen.value(1).toString(),
            deutsch.toString(zeilen.value(2).toLongLong()), deutsch.toString(zeilen.value(3).toLongLong()),
            QString::number(status), {},
            zeilen.value(6).toString().isEmpty()
                ? QString()
                : deutsch.toString(
                    QDateTime::fromString(zeilen.value(6).toString(), u"yyyy-MM-dd HH:mm:ss"_s),
                    u"dd.MM.yyyy HH:mm:ss"_s) };
        for (int spalte = 0; spalte < texte.size(); ++spalte)
            wwDBGrid1->setItem(zeile, spalte, new QTableWidgetItem(texte[spalte]));
        auto *import = wwDBGrid1->item(zeile, 5);
        import->setCheckState(zeilen.value(5).toBool() ? Qt::Checked : Qt::Unchecked);
        QColor farbe = Qt::white;
        // Up to sort key 89999 the colour follows the status: 1 is green, 2 red, anything else
        // yellow. A table with key 90000 stays white even with status 2.
        if (sortierschluessel <= 89999)
            farbe = status == 1 ? QColor(0, 255, 0) : status == 2 ? QColor(Qt::red) : QColor(Qt::yellow);
        wwDBGrid1->item(zeile, 4)->setBackground(farbe);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
