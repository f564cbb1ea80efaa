// The editing rules of the master-data tab, wired to its controls.

#include "contacts/ergebnisschnellsuche.h"
#include "contacts/kontakte.h"
#include "contacts/kontakte_stammdaten.h"
#include "contacts/kontaktverbund.h"
#include "contacts/notizeditor.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

namespace {

// One button that enters a follow-up, tied to its occasion. kind is 1 to 5 for the child buttons
// and 0 where the occasion concerns no child.
struct Wiedervorlageknopf
{
    QString objekt;
    Wiedervorlageanlass anlass;
    int kind;
};

// Two of the entries share the occasion WphgAblauf, so btnWVWPHGAblauf and btnWVDepot lead to the
// same call. Each objekt must be the object name of a button that exists before
// bearbeitungVerdrahten runs, because the lookup there uses its result directly.
const QList<Wiedervorlageknopf> &wiedervorlageknoepfe()
{
    using A = Wiedervorlageanlass;
    static const QList<Wiedervorlageknopf> knoepfe {
        { u"btnWVKind1"_s, A::Kind, 1 },
        { u"btnWVKind2"_s, A::Kind, 2 },
        { u"btnWVKind3"_s, A::Kind, 3 },
        { u"btnWVKind4"_s, A::Kind, 4 },
        { u"btnWVKind5"_s, A::Kind, 5 },
        { u"btnSilberhochzeit"_s, A::Silberhochzeit, 0 },
        { u"btnGoldhochzeit"_s, A::Goldhochzeit, 0 },
        { u"btnDiamanthochzeit"_s, A::Diamanthochzeit, 0 },
        { u"btnWVWPHGAblauf"_s, A::WphgAblauf, 0 },
        { u"btnWVDepot"_s, A::WphgAblauf, 0 },
        { u"btnWVLegi"_s, A::LegiAblauf, 0 },
        { u"btnWVLegi2"_s, A::LegiAblaufPartner, 0 },
        { u"btnWVNVAblauf"_s, A::NvAblauf, 0 },
    };
    return knoepfe;
}

// Boxes that take only values of their list (besides those that ask to add one).
bool nurAusListe(const QString &feld)
{
    // auswahlVerlassen puts an unknown value in these two fields back even when nachschlagfrage
    // has no question for them. Other fields without a question keep free text.
    return feld == u"Laenderkuerzel"_s || feld == u"Wohnstatus"_s;
}

// The lists that are read afresh whenever their box is entered.
bool beimBetretenNeu(const QString &liste)
{
    return liste == u"queryVerbund"_s;
}

// "edtWohnstatus" gives "Wohnstatus". The result serves as a column name of the contact table, so
// the object name of a bound box must be the three-letter prefix plus the exact column name.
QString feldDerBox(const QObject &box)
{
    return box.objectName().mid(3); // "edt" + field
}

// Each name serves twice: with "edt" in front it finds the input line, and as it stands it tells
// bankUebernehmen which bank field the hit belongs to.
const QStringList &bankleitzahlfelder()
{
    static const QStringList felder { u"Bankleitzahl"_s, u"VbKto01BLZ"_s, u"VbKto02BLZ"_s, u"VbKto03BLZ"_s,
        u"VbKto04BLZ"_s, u"VbKto05BLZ"_s, u"BLZ"_s, u"BankleitzahlDepot"_s };
    return felder;
}

// Tells whether there is a row to read and write. A contact being appended to an empty table
// counts too, which is why the Insert state is tested beside isEmpty().
bool kontaktZeile(const kalvero::db::Dataset &stamm)
{
    return stamm.active() && (!stamm.isEmpty() || stamm.state() == DatasetState::Insert);
}

// Starts an edit from Browse and leaves a running edit or insert as it is, so several rules can
// add to one pending change. Callers run it inside their try block so that a failing edit() ends
// as a warning.
void inBearbeitung(kalvero::db::Dataset &stamm)
{
    if (stamm.state() == DatasetState::Browse)
        stamm.edit();
}

} // namespace

// Needs the finished controls, since it finds them by object name. It must run once per window: a
// second run would connect the lambdas again, and one click would then act twice.
void TKontakte::bearbeitungVerdrahten()
{
    schnellsuche = schnellsucheTreffer;
    // Enables the button and clears its tooltip. A button that needs a tooltip of its own
    // therefore gets it after this call, not before.
    const auto knopf = [this](const QString &name) {
        auto *control = findChild<QAbstractButton *>(name);
        control->setEnabled(true);
        control->setToolTip(QString());
        return control;
    };
    connect(
        knopf(u"btnBriefanrede"_s), &QAbstractButton::clicked, this, [this] { briefanredeErzeugen(false); });
    connect(knopf(u"btnBriefanredePartner"_s), &QAbstractButton::clicked, this,
        [this] { briefanredeErzeugen(true); });
    for (const Wiedervorlageknopf &wv : wiedervorlageknoepfe())
        connect(knopf(wv.objekt), &QAbstractButton::clicked, this,
            [this, wv] { wiedervorlageKnopf(wv.anlass, wv.kind); });
    QAbstractButton *partnername = knopf(u"btnNachnameUebernehmen"_s);
    partnername->setToolTip(u"Nachname von Kunden übernehmen"_s);
    connect(partnername, &QAbstractButton::clicked, this, [this] {
        auto &stamm = *DM2->tablestamm;
        if (!kontaktZeile(stamm))
            return;
        // The value goes into the row and the row stays in edit state. Nothing is posted here;
        // saving is left to the later steps that call for it.
        try {
            inBearbeitung(stamm);
            stamm.setValue(u"NachnameLebenspartner"_s, stamm.value(u"Nachname"_s));
        } catch (const std::exception &fehler) {
            meldungen().warning(fehlertext(fehler));
        }
    });
    QAbstractButton *leeren = knopf(u"btnSuchmerkmaleLeeren"_s);
    leeren->setToolTip(u"alle Suchmerkmale löschen"_s);
    connect(leeren, &QAbstractButton::clicked, this, [] {
        auto &stamm = *DM2->tablestamm;
        if (!kontaktZeile(stamm))
            return;
        try {
            inBearbeitung(stamm);
            stamm.setValue(u"Suchmerkmale"_s, QString());
        } catch (const std::exception &fehler) {
            meldungen().warning(fehlertext(fehler));
        }
    });
    connect(knopf(u"btnVerbundListe"_s), &QAbstractButton::clicked, this, &TKontakte::kontaktverbundListe);

    auto *suchmerkmale = findChild<QComboBox *>(u"cbSuchmerkmale"_s);
    suchmerkmale->setEnabled(true);
    suchmerkmale->setToolTip(QString());
    // These two properties name the dataset and the column behind the box. eingabeFilter fills the
    // drop-down list on entry when "liste" is set.
    suchmerkmale->setProperty("liste", u"tablesuchmerkmale"_s);
    suchmerkmale->setProperty("spalte", u"Suchmerkmale"_s);
    suchmerkmale->setMinimumWidth(140);
    // The box works like a menu: the chosen entry is appended to the contact's text, then the
    // selection is cleared so that the box shows no value of its own. The blocker keeps that reset
    // from emitting change signals.
    connect(suchmerkmale, &QComboBox::activated, this, [this, suchmerkmale](int index) {
        suchmerkmalWaehlen(suchmerkmale->itemText(index));
        const QSignalBlocker sperre(suchmerkmale);
        suchmerkmale->setCurrentIndex(-1);
    });

    // The search-term box is left out because it appends to a text instead of setting a column.
    // The other boxes with a list must be editable, as the leave check hangs on their line edit.
    for (QComboBox *box : AdvStammdaten->findChildren<QComboBox *>()) {
        if (box == suchmerkmale || box->property("liste").toString().isEmpty())
            continue;
        connect(box, &QComboBox::activated, this, [this, box] {
            const QString feld = feldDerBox(*box);
            auto *liste = DM2->dataset(box->property("liste").toString());
            if (!liste)
                return;
            try {
                auswahlUebernehmen(*DM2->tablestamm, feld, m_textBeimBetreten.value(box), *liste,
                    box->property("spalte").toString());
            } catch (const std::exception &fehler) {
                meldungen().warning(fehlertext(fehler));
            }
            // The row's value becomes the new comparison text. When the box is left afterwards,
            // auswahlVerlassen finds no difference and does not check or take over the choice a
            // second time. After a failure this records whatever the row then holds.
            m_textBeimBetreten.insert(box, DM2->tablestamm->value(feld).toString());
            if (feld == u"KundenklasseText"_s)
                kontaktwechsel();
        });
        // editingFinished comes on Enter as well as on loss of focus, so auswahlVerlassen can run
        // twice for one input and has to cope with it.
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] { auswahlVerlassen(*box); });
    }
    for (const QString &feld : { u"PLZ"_s, u"Ort"_s }) {
        auto *zeile = findChild<QLineEdit *>(u"edt"_s + feld);
        connect(zeile, &QLineEdit::returnPressed, this, [this, feld] { plzEnter(feld); });
    }
    for (const QString &feld : bankleitzahlfelder()) {
        auto *zeile = findChild<QLineEdit *>(u"edt"_s + feld);
        connect(zeile, &QLineEdit::editingFinished, this, [this, feld] { bankleitzahlVerlassen(feld); });
    }
    notizeditorAusfuehren = [](TNotizeditor &editor) { return editor.exec(); };
    for (const stammdaten::Panel &panel : stammdaten::panels())
        for (const stammdaten::Gruppe &gruppe : panel.gruppen)
            for (const stammdaten::Feld &feld : gruppe.felder) {
                if (feld.art != stammdaten::Art::Notiz)
                    continue;
                // The double click reaches the viewport of the text field.
                QWidget *flaeche = findChild<QTextEdit *>(feld.objektname)->viewport();
                // Column and title travel with the viewport as properties; they are the two
                // arguments that notizBearbeiten takes.
                flaeche->setProperty("notizfeld", feld.name);
                flaeche->setProperty("notiztitel", feld.titel);
                flaeche->installEventFilter(this);
            }
    // The search goes down the whole widget tree, so the line edits inside editable boxes get the
    // filter as well.
    for (QWidget *eingabe : AdvStammdaten->findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(eingabe) || qobject_cast<QComboBox *>(eingabe)
            || qobject_cast<QCheckBox *>(eingabe) || qobject_cast<QTextEdit *>(eingabe))
            eingabe->installEventFilter(this);
}

// Notes the text a control had on entry, refreshes its list and moves on from note fields on
// Enter. It returns false on every path, so the control still receives the event.
bool TKontakte::eingabeFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::KeyPress)
        return false;
    auto *eingabe = qobject_cast<QWidget *>(watched);
    if (!eingabe || !AdvStammdaten || !AdvStammdaten->isAncestorOf(eingabe))
        return false;
    if (event->type() == QEvent::FocusIn) {
        if (auto *box = qobject_cast<QComboBox *>(eingabe)) {
            const QString liste = box->property("liste").toString();
            // Closing comes before the filling below, so that the list is not served from rows
            // read earlier.
            if (beimBetretenNeu(liste))
                if (auto *daten = DM2->dataset(liste))
                    daten->close();
            if (!liste.isEmpty())
                stammdaten::auswahllisteFuellen(*box);
            // For boxes the comparison text is the row's value, not the displayed text, because
            // auswahlVerlassen compares row values. A box that is not editable or has no matching
            // column gets no entry, and without one auswahlVerlassen does nothing.
            if (box->isEditable() && DM2->tablestamm->findField(feldDerBox(*box)))
                m_textBeimBetreten.insert(box,
                    kontaktZeile(*DM2->tablestamm) ? DM2->tablestamm->value(feldDerBox(*box)).toString()
                                                   : QString());
        } else if (auto *zeile = qobject_cast<QLineEdit *>(eingabe)) {
            // Line edits are compared by their displayed text; plzEnter and bankleitzahlVerlassen
            // start a search when it has changed.
            m_textBeimBetreten.insert(zeile, zeile->text());
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const int taste = static_cast<QKeyEvent *>(event)->key();
    if (taste != Qt::Key_Return && taste != Qt::Key_Enter)
        return false;
    // The common look moves on from single-line fields, boxes and check boxes; the note
    // fields move on here. The key is not swallowed: the note gets its line break too.
    if (!qobject_cast<QTextEdit *>(eingabe))
        return false;
    // The queued call runs after the text field has handled the key, so the line break lands in
    // the note and not in the next control. By then the field may be gone or have lost the focus,
    // hence the guarded pointer and the hasFocus() test.
    QMetaObject::invokeMethod(
        this,
        [feld = QPointer<QWidget>(eingabe)] {
            if (feld && feld->hasFocus())
                feld->nextInFocusChain()->setFocus(Qt::TabFocusReason);
        },
        Qt::QueuedConnection);
    return false;
}

void TKontakte::briefanredeErzeugen(bool mitPartner)
{
    // The salutation is built from the row's values, not from the controls, so the binding is
    // called before they are read.
    m_bindung->uebernehmen();
    auto &stamm = *DM2->tablestamm;
    if (!kontaktZeile(stamm))
        return;
    const auto text = [&](const char *spalte) { return stamm.value(QLatin1String(spalte)).toString(); };
    // The order must match the members of Anredefelder. All seven values are strings, so a swapped
    // pair would still compile and give a wrong salutation. The present salutation goes in as the
    // last one.
    const Anredefelder felder { text("Anrede"), text("Titel"), text("Nachname"), text("AnredeLebenspartner"),
        text("LebenspartnerTitel"), text("NachnameLebenspartner"), text("Briefanrede1") };
    try {
        inBearbeitung(stamm);
        stamm.setValue(u"Briefanrede1"_s, mitPartner ? briefanredeMitPartner(felder) : briefanrede(felder));
    } catch (const std::exception &fehler) {
        meldungen().warning(fehlertext(fehler));
    }
    // The focus moves to the salutation even after a failed write, but not when there is no
    // contact.
    if (auto *feld = findChild<QWidget *>(u"edtBriefanrede1"_s))
        feld->setFocus();
}

void TKontakte::notizBearbeiten(const QString &feld, const QString &titel)
{
    m_bindung->uebernehmen();
    auto &stamm = *DM2->tablestamm;
    if (!kontaktZeile(stamm))
        return;
    TNotizeditor editor(titel, this);
    editor.setInhalt(stamm.value(feld).toString());
    // Cancelling, or confirming an unchanged text, leaves before edit(), so merely looking at a
    // note does not create a pending change.
    if (notizeditorAusfuehren(editor) != QDialog::Accepted || !editor.geaendert())
        return;
    try {
        inBearbeitung(stamm);
        stamm.setValue(feld, editor.inhalt());
    } catch (const std::exception &fehler) {
        meldungen().warning(fehlertext(fehler));
    }
}

void TKontakte::wiedervorlageKnopf(Wiedervorlageanlass anlass, int kind)
{
    // The contact is saved before the follow-up is entered, and a failed save ends the action.
    // Without a contact row sichern() is not reached.
    if (!kontaktZeile(*DM2->tablestamm) || !sichern())
        return;
    try {
        // The confirmation appears only if an entry was made. An Abort ends the action silently,
        // while other exceptions are shown as a warning.
        if (wiedervorlageEintragen(
                *DM2->tablestamm, *DM2->tablewiedervorlagen, anlass, kind, kalvero::Clock::today()))
            meldungen().information(u"Wiedervorlage wurde eingetragen"_s);
    } catch (const kalvero::db::Abort &) {
    } catch (const std::exception &fehler) {
        meldungen().warning(fehlertext(fehler));
    }
}

void TKontakte::suchmerkmalWaehlen(const QString &merkmal)
{
    m_bindung->uebernehmen();
    auto &stamm = *DM2->tablestamm;
    if (!kontaktZeile(stamm))
        return;
    // The column size goes along so that the length can be judged before anything is written. On
    // an error the row is neither changed nor put into edit state.
    const Suchmerkmalergebnis ergebnis = suchmerkmalAnfuegen(
        stamm.value(u"Suchmerkmale"_s).toString(), merkmal, stamm.field(u"Suchmerkmale"_s).size());
    if (!ergebnis.fehler.isEmpty()) {
        meldungen().warning(ergebnis.fehler);
        return;
    }
    try {
        inBearbeitung(stamm);
        stamm.setValue(u"Suchmerkmale"_s, ergebnis.text);
    } catch (const std::exception &fehler) {
        meldungen().warning(fehlertext(fehler));
    }
}

// Checks a value the user typed once the box is left. The typed text is expected in the row
// already; it is compared with the value noted on entry and is either accepted or taken back.
void TKontakte::auswahlVerlassen(QComboBox &box)
{
    auto &stamm = *DM2->tablestamm;
    const QString feld = feldDerBox(box);
    if (!kontaktZeile(stamm) || !stamm.findField(feld) || !m_textBeimBetreten.contains(&box))
        return;
    const QString wert = stamm.value(feld).toString();
    const QString vorher = m_textBeimBetreten.value(&box);
    // Covers a box left unchanged, a choice already handled by the activated handler and a
    // repeated editingFinished.
    if (wert == vorher)
        return;
    // Restores both row and box. An empty former value goes back as null, so a column that was
    // null does not end up with an empty string.
    const auto zurueck = [&] {
        stamm.setValue(feld, vorher.isEmpty() ? QVariant() : QVariant(vorher));
        box.setEditText(vorher);
    };
    // Group names may be new, so they are checked for form and length and not against the list.
    // The comparison text is read back from the row, which gives the old name after a rejection
    // and the new one otherwise.
    if (feld == u"Kontaktverbund"_s) {
        const QString fehler = gruppennameFehler(wert, stamm.field(feld).size());
        if (!fehler.isEmpty()) {
            zurueck();
            meldungen().warning(fehler);
        }
        m_textBeimBetreten.insert(&box, stamm.value(feld).toString());
        return;
    }
    const Nachschlagfrage *frage = nachschlagfrage(feld);
    auto *liste = DM2->dataset(box.property("liste").toString());
    // Free text is fine for fields with neither a question nor a place in nurAusListe, and
    // clearing a field is accepted without a lookup.
    if ((!frage && !nurAusListe(feld)) || wert.isEmpty() || !liste)
        return;
    try {
        const QString spalte = box.property("spalte").toString();
        if (inListe(*liste, spalte, wert)) {
            // A typed value found in the list is treated like a picked one. The former value is
            // passed along, as in the activated handler.
            auswahlUebernehmen(stamm, feld, vorher, *liste, spalte);
            m_textBeimBetreten.insert(&box, wert);
            return;
        }
        // A typed value that the list does not know is never stored, whatever the answer.
        zurueck();
        // The old value is back before the question opens. If the dialog takes the focus and
        // editingFinished fires again, the nested call finds no difference and stops. Example: "D"
        // on entry, "XX" typed and not in the list: the row returns to "D" first, then the
        // question follows if the field has one.
        if (frage && meldungen().ask(frage->frage))
            fensterregister().oeffnen(frage->fenster, Lebensdauer::Modal, this);
        // Runs after the modal window has closed, so entries added there can appear in the list.
        // The text is set again afterwards, whatever the filling left in the box. A new entry is
        // not selected; the user has to pick it.
        stammdaten::auswahllisteFuellen(box);
        box.setEditText(vorher);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TKontakte::plzEnter(const QString &feld)
{
    auto *zeile = findChild<QLineEdit *>(u"edt"_s + feld);
    const QString text = zeile->text();
    // Enter on an unchanged text skips the search and just rebuilds the address and moves on. A
    // text changed to empty stops here, with the focus left where it is.
    if (text != m_textBeimBetreten.value(zeile)) {
        if (text.isEmpty())
            return;
        m_bindung->uebernehmen();
        // Noted before the search, so a second Enter after a search without a hit moves on instead
        // of searching again. With "100" on entry and "200" typed, the first Enter searches for
        // "200"; the next finds "200" equal to the noted text.
        m_textBeimBetreten.insert(zeile, text);
        if (kalvero::db::Dataset *treffer = schnellsuche(u"SuchePLZ"_s, { u"PLZ"_s, u"Ort"_s }, text)) {
            try {
                plzUebernehmen(*DM2->tablestamm, *treffer);
            } catch (const std::exception &fehler) {
                meldungen().warning(fehlertext(fehler));
            }
            // The hit may have replaced the typed text, so the noted text has to follow it.
            m_textBeimBetreten.insert(zeile, zeile->text());
        }
    }
    adressebilden();
    if (auto *telefon = findChild<QWidget *>(u"edtTelefonPrivat"_s))
        telefon->setFocus();
}

void TKontakte::bankleitzahlVerlassen(const QString &feld)
{
    auto *zeile = findChild<QLineEdit *>(u"edt"_s + feld);
    const QString text = zeile->text();
    // No search without a noted entry text, for an unchanged text or for an emptied field.
    // Emptying a bank code leaves the noted text as it was.
    if (!m_textBeimBetreten.contains(zeile) || text == m_textBeimBetreten.value(zeile) || text.isEmpty())
        return;
    // Must come before the search: if its window takes the focus, editingFinished can fire again,
    // and that nested call then sees an unchanged text and returns.
    m_textBeimBetreten.insert(zeile, text);
    kalvero::db::Dataset *treffer
        = schnellsuche(u"BLZ"_s, { u"Bankleitzahl"_s, u"BankBezeichnung"_s, u"BIC"_s, u"Ort"_s }, text);
    if (!treffer)
        return;
    try {
        bankUebernehmen(*DM2->tablestamm, feld, *treffer);
    } catch (const std::exception &fehler) {
        meldungen().warning(fehlertext(fehler));
    }
    m_textBeimBetreten.insert(zeile, zeile->text());
}

void TKontakte::kontaktverbundListe()
{
    if (!sichern())
        return;
    auto &stamm = *DM2->tablestamm;
    // The group is read before the window opens, so positioning at the end does not depend on what
    // opening does to the current row. Without a contact it stays empty.
    const QString gruppe = kontaktZeile(stamm) ? stamm.value(u"Kontaktverbund"_s).toString() : QString();
    if (!inGruppe(gruppe))
        return;
    try {
        // The main window's action is preferred when it exists and is enabled; otherwise the
        // window is opened directly through the register.
        QAction *aktion = Form1 ? Form1->aktion(u"actKontaktVerbund"_s) : nullptr;
        if (aktion && aktion->isEnabled())
            aktion->trigger();
        else
            fensterregister().oeffnen(u"TKontaktVerbund"_s, Lebensdauer::Behalten, this);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    // Both ways of opening end here, so the window is fetched from the register. If it is not
    // there or has another type, the cast gives null and no group is selected.
    if (auto *verbund = qobject_cast<TKontaktVerbund *>(fensterregister().fenster(u"TKontaktVerbund"_s)))
        verbund->aufGruppe(gruppe);
}
