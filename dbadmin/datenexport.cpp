/*
 * Shows one database table at a time in a grid, lets the user filter it and hands the grid to the
 * Excel export. A table picked in the box becomes a SELECT over its permitted columns, which the
 * single dataset behind the grid then runs; the typed filter values become one filter expression
 * on that same dataset. Showing the window only fills the table list, so no data is read before
 * the user picks a table. Rows start read-only, and a double-click on the header panel by a
 * permitted user unlocks editing for tables without rules of their own.
 */
#include "dbadmin/datenexport.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "core/records/kontaktregeln.h"
#include "core/security/rechte.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Besides filling the selection box, this list decides what exportspalten accepts, so a name
// removed here can be neither picked nor queried.
QStringList exporttabellen(kalvero::db::Connection &db)
{
    QStringList tabellen = db.tables();
    tabellen.removeIf(
        [](const QString &name) { return name.compare(u"sysdat"_s, Qt::CaseInsensitive) == 0; });
    return tabellen;
}

// Matches anywhere in the name and in any case, so "SmtpPasswort" is caught by "passw". A harmless
// column that merely contains one of the words is left out as well.
bool geheimeSpalte(const QString &spalte)
{
    static const QRegularExpression geheim(
        u"passw|kennwort|secret|token"_s, QRegularExpression::CaseInsensitiveOption);
    return geheim.match(spalte).hasMatch();
}

// The table name is checked against the list before it gets near any SQL, and an unlisted one
// throws DbError. That comparison is case-sensitive: with "stamm" in the list, "Stamm" is refused.
QStringList exportspalten(kalvero::db::Connection &db, const QString &tabelle)
{
    const QStringList tabellen = exporttabellen(db);
    if (!tabellen.contains(tabelle))
        throw kalvero::db::DbError(u"Die Tabelle \"%1\" kann nicht exportiert werden."_s.arg(tabelle));
    QStringList spalten;
    for (const kalvero::db::ColumnInfo &spalte : db.liveTable(tabelle).columns)
        if (!geheimeSpalte(spalte.name))
            spalten.append(spalte.name);
    return spalten;
}

// Tables named here stay read-only in this window even after editing has been unlocked; the
// comparison ignores case.
bool exportBearbeitbar(const QString &tabelle)
{
    static const QStringList mitRegeln { u"TermineNeu"_s, u"Rechnung"_s, u"PositionenRechnung"_s, u"abschl"_s,
        u"EigeneBerichte"_s, u"sysdat"_s, u"Geburtsdaten"_s, u"Telefonnummern"_s, u"EmailAdressen"_s };
    return !mitRegeln.contains(tabelle, Qt::CaseInsensitive);
}

// Names the columns one by one instead of using *, so that the columns held back by exportspalten
// never reach the dataset, the grid or the exported sheet.
QString exportabfrage(kalvero::db::Connection &db, const QString &tabelle)
{
    QStringList namen;
    for (const QString &spalte : exportspalten(db, tabelle))
        namen.append(db.quoteIdentifier(spalte));
    return u"SELECT %1 FROM %2"_s.arg(namen.join(u", "_s), db.quoteIdentifier(tabelle));
}

namespace datenexportintern {

// Doubling the quotes keeps a value from ending the literal early: O'Neil becomes 'O''Neil'.
QString literal(const QString &text)
{
    return u"'"_s + QString(text).replace(u"'"_s, u"''"_s) + u"'"_s;
}

// Turns one typed value into one comparison whose form depends on the field type. Input that does
// not fit the type throws ValidationError with a message for the user.
QString vergleich(const Filtereingabe &eingabe, const QString &wert)
{
    const QString feld = u"[%1]"_s.arg(eingabe.feld);
    // Tested before the type, so "null" works for every field, including blobs, which accept no
    // other value.
    if (wert.compare(u"null"_s, Qt::CaseInsensitive) == 0)
        return feld + u" IS NULL"_s;
    using T = kalvero::db::ColumnType;
    switch (eingabe.typ) {
    case T::Text:
    case T::Memo:
    case T::Guid:
        // A text value matches from the start of the field: "Mei" gives LIKE 'Mei%'. A leading %
        // typed by the user is kept, so "%er" gives '%er%' and finds the text anywhere.
        return u"%1 LIKE %2"_s.arg(feld, literal(wert.endsWith(u'%') ? wert : wert + u'%'));
    case T::DateTime: {
        const QDate datum = QDate::fromString(wert, u"d.M.yyyy"_s);
        if (!datum.isValid())
            throw kalvero::db::ValidationError(u"„%1“ ist kein Datum (TT.MM.JJJJ)."_s.arg(wert));
        return u"%1 = #%2#"_s.arg(feld, datum.toString(u"dd.MM.yyyy"_s));
    }
    case T::Blob:
        throw kalvero::db::ValidationError(
            u"Nach dem Feld „%1“ kann nicht gefiltert werden."_s.arg(eingabe.feld));
    case T::Bool:
        // Every word outside this list, not just "nein", compares with FALSE.
        return u"%1 = %2"_s.arg(feld,
            QStringList { u"ja"_s, u"true"_s, u"1"_s, u"wahr"_s }.contains(wert.toLower()) ? u"TRUE"_s
                                                                                           : u"FALSE"_s);
    default: {
        bool ok = false;
        // Input is read with German separators but written with a decimal point for the
        // expression: "1.234,5" becomes 1234.5.
        const double zahl = QLocale(QLocale::German).toDouble(wert, &ok);
        if (!ok)
            throw kalvero::db::ValidationError(u"„%1“ ist keine Zahl."_s.arg(wert));
        return u"%1 = %2"_s.arg(feld, QString::number(zahl, 'g', 15));
    }
    }
}

} // namespace datenexportintern

// Each filled field gives one bracketed group, and the groups are joined by AND. "Mei or Mai" for
// Name and "10" for a numeric Nr give ([Name] LIKE 'Mei%' OR [Name] LIKE 'Mai%') AND ([Nr] = 10).
// The brackets keep an OR inside one field from mixing with the AND between fields. If nothing was
// typed the result is empty, which the caller takes as no filter.
QString smartfilter(const QList<Filtereingabe> &eingaben)
{
    // Whitespace is required on both sides, so the "or" inside "Dortmund" does not split the
    // value.
    static const QRegularExpression verknuepfung(
        u"\\s+(or|and)\\s+"_s, QRegularExpression::CaseInsensitiveOption);
    QStringList teile;
    for (const Filtereingabe &eingabe : eingaben) {
        const QString text = eingabe.text.trimmed();
        if (text.isEmpty())
            continue;
        QString ausdruck;
        qsizetype anfang = 0;
        QString operatorText;
        auto treffer = verknuepfung.globalMatch(text);
        // Reads operatorText by reference, so it must run before the loop stores the next word: at
        // that moment the variable still holds the link in front of the current value.
        const auto anhaengen = [&](const QString &wert) {
            const QString teil = datenexportintern::vergleich(eingabe, wert.trimmed());
            ausdruck = ausdruck.isEmpty() ? teil : ausdruck + u' ' + operatorText + u' ' + teil;
        };
        while (treffer.hasNext()) {
            const QRegularExpressionMatch m = treffer.next();
            anhaengen(text.mid(anfang, m.capturedStart() - anfang));
            operatorText = m.captured(1).toUpper();
            anfang = m.capturedEnd();
        }
        // Takes what follows the last link, or the whole text if there was none. For "Mei or Mai"
        // the link spans positions 3 to 7, leaving "Mai".
        anhaengen(text.mid(anfang));
        teile.append(u"("_s + ausdruck + u")"_s);
    }
    return teile.join(u" AND "_s);
}

TDatenExport::TDatenExport(std::shared_ptr<kalvero::db::Connection> db, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_abfrage(new kalvero::db::QueryDataset(m_db, this))
    , m_modell(new kalvero::db::DatasetModel(m_abfrage, this))
    , m_auswahl(new QComboBox)
    , m_gitter(new QTableView)
    , m_leiste(new QWidget)
    , m_wege(programmExportwege(this))
{
    setObjectName(u"DatenExport"_s);
    setWindowTitle(u"Daten-Export"_s);
    m_abfrage->setObjectName(u"ADOQuery4"_s);
    m_abfrage->setReadOnly(true);
    // Asked at the double-click, not while the window is built, so the user logged in at that
    // moment counts.
    darfBearbeiten = [this] { return istAdministrator(*m_db, pw().angemeldeterbenutzer); };

    auto *layout = new QVBoxLayout(this);
    m_leiste->setObjectName(u"AdvPanel2"_s);
    m_leiste->installEventFilter(this);
    auto *kopf = new QHBoxLayout(m_leiste);
    auto *leiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
                                            Datensatzknopf::Naechster, Datensatzknopf::Letzter },
        this, TDatensatzleiste::Beschriftung::Text);
    leiste->setDataset(m_abfrage);
    leiste->hilfe(u"Datenexport.htm"_s);
    QAction *filter = leiste->aktion(u"Filter"_s);
    filter->setObjectName(u"AdvToolBarButton3"_s);
    connect(filter, &QAction::triggered, this, &TDatenExport::AdvToolBarButton3Click);
    // Returns the entries with their new texts, or nullopt on cancel, which the caller must tell
    // apart from emptied fields.
    filterdialog = [this](const QList<Filtereingabe> &bisher) -> std::optional<QList<Filtereingabe>> {
        QDialog dialog(this);
        dialog.setWindowTitle(u"Filter"_s);
        auto *layout = new QVBoxLayout(&dialog);
        auto *hinweis
            = new QLabel(u"Werte treffen vom Anfang an; % steht für beliebige Zeichen, \"null\" für leer, "
                         "\"or\" und \"and\" verknüpfen Werte eines Feldes."_s);
        hinweis->setWordWrap(true);
        layout->addWidget(hinweis);
        auto *flaeche = new QScrollArea;
        auto *innen = new QWidget;
        auto *formular = new QFormLayout(innen);
        // Holds one edit per entry of bisher in the same order; the texts are copied back by index
        // below.
        QList<QLineEdit *> felder;
        for (const Filtereingabe &eingabe : bisher) {
            auto *feld = new QLineEdit(eingabe.text);
            formular->addRow(eingabe.feld, feld);
            felder.append(feld);
        }
        flaeche->setWidget(innen);
        flaeche->setWidgetResizable(true);
        layout->addWidget(flaeche, 1);
        auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(knoepfe, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(knoepfe, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(knoepfe);
        dialog.resize(520, 640);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        QList<Filtereingabe> ergebnis = bisher;
        for (int i = 0; i < ergebnis.size(); ++i)
            ergebnis[i].text = felder.at(i)->text();
        return ergebnis;
    };
    QAction *exportieren = leiste->aktion(u"Exportieren"_s);
    exportieren->setObjectName(u"btnexportexcel"_s);
    exportieren->setToolTip(u"Bericht in Excel exportieren"_s);
    connect(exportieren, &QAction::triggered, this, &TDatenExport::btnexportexcelClick);
    connect(leiste->aktion(u"Schließen"_s), &QAction::triggered, this, &QDialog::close);
    // An event filter sees the events of the object it is installed on, so the bar inside the
    // panel needs its own.
    leiste->installEventFilter(this);
    kopf->addWidget(leiste);
    kopf->addWidget(new QLabel(u"Tabellenauswahl:"_s));
    m_auswahl->setObjectName(u"Berichtsauswahl"_s);
    m_auswahl->setToolTip(u"zu exportierende Tabelle auswählen"_s);
    m_auswahl->setMinimumWidth(260);
    // activated fires only on a choice by the user, so filling the box in showEvent loads no
    // table.
    connect(m_auswahl, &QComboBox::activated, this, &TDatenExport::BerichtsauswahlCloseUp);
    kopf->addWidget(m_auswahl);
    kopf->addStretch();
    layout->addWidget(m_leiste);

    m_gitter->setObjectName(u"wwDBGrid1"_s);
    gitterBinden(*m_gitter, *m_modell, false);
    layout->addWidget(m_gitter, 1);
    resize(1200, 750);
    if (GF)
        GF->translation(this);
}

TDatenExport::~TDatenExport() = default;

void TDatenExport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Refilling the list then would lose the current selection.
    if (event->spontaneous())
        return;
    TDatensatzleiste::ausfuehren([this] {
        m_auswahl->clear();
        m_auswahl->addItems(exporttabellen(*m_db));
        m_auswahl->setCurrentIndex(m_auswahl->count() > 0 ? 0 : -1);
    });
}

void TDatenExport::closeEvent(QCloseEvent *event)
{
    m_abfrage->close();
    QDialog::closeEvent(event);
}

bool TDatenExport::eventFilter(QObject *objekt, QEvent *ereignis)
{
    if (ereignis->type() == QEvent::MouseButtonDblClick)
        AdvPanel2DblClick();
    return QDialog::eventFilter(objekt, ereignis);
}

// Loads the selected table from scratch; AdvPanel2DblClick also calls it to apply the editing
// state. The old query is closed first, so if building the new one throws, no rows of the previous
// table remain under the new name.
void TDatenExport::BerichtsauswahlCloseUp()
{
    const QString tabelle = m_auswahl->currentText();
    m_abfrage->close();
    m_abfrage->setFiltered(false);
    // The remembered texts belong to the fields of the previous table.
    m_filter.clear();
    TDatensatzleiste::ausfuehren([&] {
        m_abfrage->setSql(exportabfrage(*m_db, tabelle));
        m_abfrage->setUpdateTable(tabelle);
        m_abfrage->setReadOnly(!m_bearbeitbar || !exportBearbeitbar(tabelle));
        // A contact changed here passes the contact rules as in the contact window.
        const bool kontakte = tabelle.compare(u"stamm"_s, Qt::CaseInsensitive) == 0;
        // One dataset serves all tables, so for any other table both handlers are set to empty
        // ones; otherwise the contact rules would stay attached.
        m_abfrage->beforePost = kontakte ? kalvero::db::Dataset::Handler([this](kalvero::db::Dataset &d) {
            m_umzug = kontaktVorDemSpeichern(d, programmumgebung());
        })
                                         : kalvero::db::Dataset::Handler();
        // Passes on what beforePost stored in m_umzug and empties it in the same step, so that it
        // is used for one post only.
        m_abfrage->afterPost = kontakte ? kalvero::db::Dataset::Handler([this](kalvero::db::Dataset &d) {
            kontaktNachDemSpeichern(d, std::exchange(m_umzug, std::nullopt));
        })
                                        : kalvero::db::Dataset::Handler();
        m_abfrage->open();
        wwgridautosize(*m_gitter);
    });
}

void TDatenExport::AdvToolBarButton3Click()
{
    if (!m_abfrage->active())
        return;
    // The fields in field order, with what was typed for them before.
    QList<Filtereingabe> bisher;
    for (const kalvero::db::Field *feld : m_abfrage->fields()) {
        QString text;
        for (const Filtereingabe &alt : std::as_const(m_filter))
            if (alt.feld == feld->name())
                text = alt.text;
        bisher.append({ feld->name(), feld->type(), text });
    }
    const std::optional<QList<Filtereingabe>> eingaben = filterdialog(bisher);
    if (!eingaben)
        return;
    TDatensatzleiste::ausfuehren([&] {
        // Built before anything is changed: if a value is rejected here, the active filter and the
        // remembered texts stay as they were.
        const QString ausdruck = smartfilter(*eingaben);
        m_abfrage->setFilter(ausdruck);
        m_abfrage->setFiltered(!ausdruck.isEmpty());
        m_filter = *eingaben;
    });
}

// Editing is unlocked once and stays so for the lifetime of the window. Without a darfBearbeiten
// function it is refused.
void TDatenExport::AdvPanel2DblClick()
{
    if (m_bearbeitbar || !darfBearbeiten || !darfBearbeiten())
        return;
    m_bearbeitbar = true;
    gitterBinden(*m_gitter, *m_modell, true);
    // The read-only state of the dataset is set while a table is loaded, so an open table is
    // loaded again, which also drops its filter.
    if (m_abfrage->active())
        BerichtsauswahlCloseUp();
}

// The table name supplies the file name, such as "stamm.xls", and the result of the export is
// passed on to the caller.
bool TDatenExport::btnexportexcelClick()
{
    return wwgridexcelexport(*m_gitter, m_auswahl->currentText() + u".xls"_s, m_wege);
}
