/*
 * Turns a typed contact key into one of three operations and reports the outcome. The button slots
 * differ only in their texts and in the function pointer they hand to ausfuehren, which asks for
 * the key, builds the environment, runs the operation on m_db and fills the two memos. Checks and
 * database changes lie behind those pointers; only input, output and error display happen here.
 * schluesselErfragen and umgebung are filled in the constructor and must not be empty when a slot
 * runs.
 */
#include "dbadmin/pseudonymisierung.h"

#include "core/common/eingabedialog.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "platform/app/clock.h"
#include "platform/app/installationsettings.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TPseudonymisierung::TPseudonymisierung(std::shared_ptr<kalvero::db::Connection> db, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_memo1(new QPlainTextEdit)
    , m_memo2(new QPlainTextEdit)
{
    setObjectName(u"Pseudonymisierung"_s);
    setWindowTitle(u"Pseudonymisierung/Löschung"_s);
    // An empty optional means cancelled, an empty string means confirmed without text. ausfuehren
    // stops only on the first; the second goes to the operation, which finds no contact for it.
    schluesselErfragen = [this](const QString &titel, const QString &anweisung) -> std::optional<QString> {
        if (!GF)
            return TEingabedialog::textErfragen(this, titel, anweisung);
        TEingabedialog &dialog = GF->AdvInputTaskDialog1();
        // The dialog object is shared, so text and content are reset before use; otherwise the
        // entry of an earlier call could still stand in it.
        dialog.setInputText(QString());
        dialog.setContent(QString());
        dialog.setTitle(titel);
        dialog.setInstruction(anweisung);
        if (dialog.execute() != TEingabedialog::ok)
            return std::nullopt;
        return dialog.inputText();
    };
    // Evaluated anew for each operation, so user and time are current and not those of opening the
    // dialog. bounded(32767) gives 0 to 32766, at most the five digits that seedEntschluesseln
    // accepts on the way back.
    umgebung = [] {
        return Pseudoumgebung { kalvero::InstallationSettings(pw().programmpfad).secret(u"AESKey"_s, 16),
            pw().angemeldeterbenutzer, kalvero::Clock::now(),
            [](const QString &frage) { return meldungen().ask(frage); },
            [] { return int(QRandomGenerator::system()->bounded(32767)); } };
    };

    auto *layout = new QVBoxLayout(this);
    auto *leiste = new QToolBar;
    const auto knopf = [&](const QString &name, const QString &text, const QString &hinweis) {
        QAction *aktion = leiste->addAction(text);
        aktion->setObjectName(name);
        if (!hinweis.isEmpty())
            aktion->setToolTip(hinweis);
        return aktion;
    };
    connect(knopf(u"BtnEncrypt"_s, u"Kontakt pseudonymisieren"_s, u"Kontakt in Datenbank verschlüsseln"_s),
        &QAction::triggered, this, &TPseudonymisierung::BtnEncryptClick);
    connect(knopf(u"BtnDeCrypt"_s, u"Decrypt/Wiederherstellen"_s, u"Wiederherstellung"_s),
        &QAction::triggered, this, &TPseudonymisierung::BtnDeCryptClick);
    connect(knopf(u"btnKontaktLoeschen"_s, u"Kontakt als GELOESCHT markieren (Anonymisierung)"_s, QString()),
        &QAction::triggered, this, &TPseudonymisierung::btnKontaktLoeschenClick);
    leiste->addSeparator();
    connect(knopf(u"btnHilfe"_s, u"Hilfe"_s, QString()), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"Pseudonymisierung.htm"_s);
    });
    connect(knopf(u"btnSchliessen"_s, u"Schließen"_s, QString()), &QAction::triggered, this, &QDialog::close);
    layout->addWidget(leiste);
    m_memo1->setObjectName(u"Memo1"_s);
    m_memo1->setReadOnly(true);
    layout->addWidget(m_memo1, 1);
    layout->addWidget(new QLabel(u"Arbeitsprotokoll"_s));
    m_memo2->setObjectName(u"Memo2"_s);
    m_memo2->setReadOnly(true);
    layout->addWidget(m_memo2, 2);
    resize(900, 600);
    // Comes last because it is handed the dialog with its actions and widgets already in place.
    if (GF)
        GF->translation(this);
}

TPseudonymisierung::~TPseudonymisierung() = default;

void TPseudonymisierung::ausfuehren(
    const QString &titel, const QString &anweisung, Vorgang vorgang, const QString &fertig)
{
    const std::optional<QString> eingabe = schluesselErfragen(titel, anweisung);
    if (!eingabe)
        return;
    // umgebung() is called inside the block too, so a standard exception while the AES key is read
    // is reported like one from the operation itself.
    try {
        const Pseudoergebnis ergebnis = vorgang(m_db, *eingabe, umgebung());
        // Not set when the user answers no to the operation's question: the memos stay as they are
        // and no completion message appears.
        if (!ergebnis.ausgefuehrt)
            return;
        // Deletion marking returns no record, so the first memo then keeps its text. The second
        // memo is appended to and collects the log of successive operations.
        if (!ergebnis.datensatz.isEmpty())
            m_memo1->setPlainText(ergebnis.datensatz);
        for (const QString &zeile : ergebnis.protokoll)
            m_memo2->appendPlainText(zeile);
        meldungen().information(fertig);
    } catch (const std::exception &fehler) {
        meldungen().error(kalvero::db::userMessage(fehler));
    }
}

void TPseudonymisierung::BtnEncryptClick()
{
    ausfuehren(u"Pseudonymisierung von Kontakten"_s,
        u"Bitte geben Sie die Referenznummer des Kontaktes ein, der pseudonymisiert werden soll"_s,
        &pseudonymisieren, u"Verschlüsselung/Pseudonymisierung abgeschlossen"_s);
}

void TPseudonymisierung::BtnDeCryptClick()
{
    ausfuehren(u"Entschlüsselung von Kontakten"_s,
        u"Bitte geben Sie die Referenznummer des Kontaktes ein, der entschlüsselt werden soll"_s,
        &wiederherstellen, u"Verschlüsselung/Pseudonymisierung aufgehoben"_s);
}

void TPseudonymisierung::btnKontaktLoeschenClick()
{
    ausfuehren(u"Löschungsmarkierung von Kontakten"_s,
        u"Bitte geben Sie die Referenz des Kontaktes ein, der auf GELOESCHT gesetzt werden soll"_s,
        &alsGeloeschtMarkieren, u"Markierung als GELOESCHT abgeschlossen"_s);
}
