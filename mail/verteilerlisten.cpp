/*
 * Edits named address lists, one table row for each list, in a dialog whose name field is bound to
 * the dataset while the address memo is synchronized by hand. Dataset signals run listeZeigen,
 * which copies the field into the memo; changes in the memo run listeSchreiben, which copies them
 * back, and m_zeigt keeps the first from triggering the second. Picking an address or clearing the
 * list changes just the memo and so takes the same way as typing. showEvent opens the table and
 * fills the address chooser, and done saves and closes.
 */
#include "mail/verteilerlisten.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/datamodule/feldbindung.h"
#include "core/organisation/datensatzleiste.h"
#include "mail/mailregeln.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/ordering.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Wires the dialog but leaves the table closed until showEvent. The memo is left out of the
// Feldbindung because its text is carried by listeZeigen and listeSchreiben.
TVerteilerlisten::TVerteilerlisten(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QDialog(parent)
    , m_db(verbindung)
    , m_tabelle(std::make_unique<kalvero::db::TableDataset>(verbindung))
    , m_leiste(new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
          Datensatzknopf::Naechster, Datensatzknopf::Letzter, Datensatzknopf::Einfuegen,
          Datensatzknopf::Loeschen, Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen }))
    , m_auswahl(new QComboBox)
    , m_adressen(new QComboBox)
    , m_name(new QLineEdit)
    , m_liste(new QPlainTextEdit)
{
    setObjectName(u"Verteilerlisten"_s);
    setWindowTitle(u"Verteilerlisten (für Emailversand)"_s);
    m_tabelle->setTableName(u"Verteilerlisten"_s);
    m_tabelle->setSort(u"Verteilerlistenname"_s);
    m_leiste->setDataset(m_tabelle.get());
    m_auswahl->setObjectName(u"cboAuswahl"_s);
    m_adressen->setObjectName(u"cboEmailadressen"_s);
    m_name->setObjectName(u"edtVerteilerlistenname"_s);
    m_liste->setObjectName(u"memoVerteilerliste"_s);

    m_leiste->hilfe(u"verteilerliste.htm"_s);
    auto *leeren = new QPushButton(u"Inhalt (alle Emailadressen) löschen"_s);
    leeren->setObjectName(u"btnLeeren"_s);
    auto *schliessen = new QPushButton(u"Schließen"_s);
    auto *formular = new QFormLayout;
    formular->addRow(u"Auswahl:"_s, m_auswahl);
    formular->addRow(new QLabel(u"Legen Sie hier Ihre Verteilerliste an:"_s));
    formular->addRow(u"1. Verteilerliste Name:"_s, m_name);
    formular->addRow(u"2. Auswahl Emailadressen:"_s, m_adressen);
    auto *anleitung
        = new QLabel(u"Die Verteilerlisten stehen im Emailfenster bei den Adressfeldern zur Auswahl. "
                     "Jede Liste braucht einen eigenen, eindeutigen Namen."_s);
    anleitung->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_leiste);
    layout->addLayout(formular);
    layout->addWidget(m_liste, 1);
    layout->addWidget(leeren, 0, Qt::AlignLeft);
    layout->addWidget(anleitung);
    layout->addWidget(schliessen, 0, Qt::AlignRight);

    auto *bindung = new Feldbindung(m_tabelle.get(), this);
    bindung->binde(m_name, u"Verteilerlistenname"_s);
    connect(m_tabelle.get(), &kalvero::db::Dataset::currentChanged, this, &TVerteilerlisten::listeZeigen);
    connect(m_tabelle.get(), &kalvero::db::Dataset::dataReset, this, &TVerteilerlisten::listeZeigen);
    // A cancelled edit must bring the old text back into the memo, and a saved one may have
    // changed a name in the jump list, so both are refreshed on a change of state.
    connect(m_tabelle.get(), &kalvero::db::Dataset::stateChanged, this, [this] {
        listeZeigen();
        auswahlFuellen();
    });
    // Without the m_zeigt test, merely moving to another list would write its text back and put
    // the row into edit.
    connect(m_liste, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_zeigt)
            listeSchreiben(m_liste->toPlainText());
    });
    connect(m_adressen, &QComboBox::activated, this, &TVerteilerlisten::adresseGewaehlt);
    // activated fires only for a choice by the user, so refilling the box in auswahlFuellen does
    // not move the dataset.
    connect(m_auswahl, &QComboBox::activated, this, [this](int zeile) {
        TDatensatzleiste::ausfuehren(
            [&] { m_tabelle->locate(u"Verteilerlistenname"_s, m_auswahl->itemText(zeile)); });
    });
    connect(leeren, &QPushButton::clicked, this, &TVerteilerlisten::btnLeerenClick);
    connect(schliessen, &QPushButton::clicked, this, &QDialog::accept);
    resize(560, 520);
    if (GF)
        GF->translation(this);
}

TVerteilerlisten::~TVerteilerlisten() = default;

kalvero::db::TableDataset &TVerteilerlisten::tabelle() const
{
    return *m_tabelle;
}

QComboBox &TVerteilerlisten::Auswahl() const
{
    return *m_auswahl;
}

QComboBox &TVerteilerlisten::Emailadressen() const
{
    return *m_adressen;
}

QPlainTextEdit &TVerteilerlisten::Verteilerliste() const
{
    return *m_liste;
}

QLineEdit &TVerteilerlisten::Verteilerlistenname() const
{
    return *m_name;
}

// Everything is loaded before the base class handles the event. The table is opened only if
// closed, but the addresses are read again each time, so new contacts appear.
void TVerteilerlisten::showEvent(QShowEvent *ereignis)
{
    try {
        if (!m_tabelle->active())
            m_tabelle->open();
        m_adressen->clear();
        QSqlQuery zeilen
            = m_db->exec(u"SELECT Nachname, Vorname, Email FROM EmailAdressen ORDER BY %1, %2"_s.arg(
                kalvero::db::germanOrderBy(u"Nachname"_s, *m_db),
                kalvero::db::germanOrderBy(u"Vorname"_s, *m_db)));
        while (zeilen.next()) {
            const QString adresse = zeilen.value(2).toString().trimmed();
            // The entry shows name and address, while the item data holds the trimmed address
            // alone; adresseGewaehlt reads the data and not the label.
            m_adressen->addItem(
                u"%1, %2 <%3>"_s.arg(zeilen.value(0).toString(), zeilen.value(1).toString(), adresse),
                adresse);
        }
        // QComboBox selects the first item added to an empty box; -1 takes that back, so no
        // address looks chosen.
        m_adressen->setCurrentIndex(-1);
        auswahlFuellen();
    } catch (const kalvero::db::DbError &fehler) {
        // After a database error the dialog still opens, with whatever was loaded up to then.
        meldungen().error(fehler.message());
    }
    QDialog::showEvent(ereignis);
}

// Accept, reject and closing the window all end here in QDialog, so this one test covers every way
// out. Returning without the base call keeps the dialog open when the row cannot be saved.
void TVerteilerlisten::done(int ergebnis)
{
    if (m_tabelle->active() && !offeneZeileSpeichern(*m_tabelle))
        return;
    QDialog::done(ergebnis);
    m_tabelle->close();
}

void TVerteilerlisten::listeZeigen()
{
    // The rollback resets the flag on every exit, including an exception, so typing cannot stay
    // cut off from the field.
    const QScopedValueRollback zeigt(m_zeigt, true);
    // A first list being inserted counts as a row even while the table is still empty. With no row
    // at all the memo is emptied.
    const bool zeile = m_tabelle->active()
        && (!m_tabelle->isEmpty() || m_tabelle->state() == kalvero::db::DatasetState::Insert);
    const QString text = zeile ? m_tabelle->value(u"Verteilerliste"_s).toString() : QString();
    // setPlainText resets the cursor and the undo history, so it is skipped when the memo already
    // shows the field's text.
    if (m_liste->toPlainText() != text)
        m_liste->setPlainText(text);
}

void TVerteilerlisten::listeSchreiben(const QString &text)
{
    TDatensatzleiste::ausfuehren([&] {
        // Typing at rest starts the edit by itself: in an empty table it appends a row, otherwise
        // it edits the current one. The row stays unsaved until the bar or done posts it.
        if (m_tabelle->state() == kalvero::db::DatasetState::Browse) {
            if (m_tabelle->isEmpty())
                m_tabelle->append();
            else
                m_tabelle->edit();
        }
        m_tabelle->setValue(u"Verteilerliste"_s, text);
    });
}

void TVerteilerlisten::auswahlFuellen()
{
    // Skipped during an edit or insert; the change back to Browse calls this again, when the names
    // in the table are settled.
    if (m_tabelle->state() != kalvero::db::DatasetState::Browse)
        return;
    m_auswahl->clear();
    try {
        QSqlQuery zeilen
            = m_db->exec(u"SELECT Verteilerlistenname FROM Verteilerlisten ORDER BY Verteilerlistenname"_s);
        while (zeilen.next())
            m_auswahl->addItem(zeilen.value(0).toString());
    } catch (const kalvero::db::DbError &) {
        // The jump list stays empty; the grid of lists still works.
    }
    m_auswahl->setCurrentIndex(-1);
}

// A negative index means no entry. setPlainText emits textChanged with m_zeigt unset, and this is
// how the added address reaches the field through listeSchreiben.
void TVerteilerlisten::adresseGewaehlt(int zeile)
{
    if (zeile < 0)
        return;
    m_liste->setPlainText(
        verteilerzeileAnfuegen(m_liste->toPlainText(), m_adressen->itemData(zeile).toString()));
}

// Empties the field through the same signal. The deletion is pending like typed text, so the row
// can still be cancelled.
void TVerteilerlisten::btnLeerenClick()
{
    m_liste->clear();
}
