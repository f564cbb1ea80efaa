/*
 * Displays one stored mail in a dialog and carries out the actions on it. The constructor builds
 * the widgets first and then calls laden(), which opens the database row, parses its message and
 * fills the page, the attachment list, the contact and the technical details. The later actions
 * share that state: m_zeile is the open row, m_mail the parsed message, and m_anlagenteile maps a
 * line of the attachment list to its part. Changes to the row go through edit(), setValue() and
 * post(); m_geaendert remembers some of them so that closing can tell the mail client to reload.
 * Editors, dialogs and external programs are reached through the callbacks in m_umgebung.
 */
#include "mail/emailleser.h"

#include "core/common/dateiverschluesselung.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/records/kontaktwerte.h"
#include "mail/arbeitskopie.h"
#include "mail/emailabholung.h"
#include "mail/mailfrmmessageeditor.h"
#include "mail/mailregeln.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QSet>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::mail::ParsedMail;

namespace {

// Ordered so that priority 1 is at index 0; kopftabelle() subtracts one before the lookup.
const QStringList prioritaetsnamen { u"höchste"_s, u"hoch"_s, u"normal"_s, u"niedrig"_s, u"niedrigste"_s };

// Escapes the value because it comes from the mail: a subject like "<b>" has to appear as text and
// must not become markup. The label is inserted as it is, so pass fixed texts only. Both go into
// one arg() call, which keeps a "%2" inside a value from being taken for a placeholder.
QString zeile(const QString &beschriftung, const QString &wert)
{
    return u"<tr><td width=\"15%\">%1</td><td><b>%2</b></td></tr>"_s.arg(beschriftung, wert.toHtmlEscaped());
}

// The first half of each pair is the address; the name is dropped. Every address gets a semicolon,
// the last one too: a and b give "a;b;", an empty list gives an empty text.
QString mitSemikolon(const QList<std::pair<QString, QString>> &adressen)
{
    QString text;
    for (const auto &adresse : adressen)
        text += adresse.first + u';';
    return text;
}

// Puts the name in front where there is one, as in "Name <address>", else shows the bare address.
// The angle brackets survive in the page because zeile() escapes them afterwards.
QString adressliste(const QList<std::pair<QString, QString>> &adressen)
{
    QStringList teile;
    for (const auto &[adresse, name] : adressen)
        teile << (name.isEmpty() ? adresse : u"%1 <%2>"_s.arg(name, adresse));
    return teile.join(u", "_s);
}

} // namespace

// ---- The view ---------------------------------------------------------------------------

Mailansicht::Mailansicht(QWidget *parent)
    : QTextBrowser(parent)
{
    // With both switches off a click only emits anchorClicked; the browser does not navigate, so
    // the mail stays on display while the window decides about the link.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

// Has to be called before setHtml(), because the document asks loadResource() for the images and
// style sheets of the new page and that searches these parts.
void Mailansicht::setTeile(const QList<kalvero::mail::ParsedPart> &teile)
{
    m_teile = teile;
}

// Resolves cid: addresses against the message's parts. For "cid:logo" the path is "logo", and the
// first part with exactly this content id wins. Style sheets are returned as text, everything else
// as the raw bytes. An id without a part gives an empty result.
QVariant Mailansicht::loadResource(int type, const QUrl &name)
{
    if (name.scheme().compare(u"cid"_s, Qt::CaseInsensitive) != 0)
        return {}; // never the network, never a file of this computer
    const QString kennung = name.path();
    for (const auto &teil : m_teile)
        if (teil.contentId == kennung)
            return type == QTextDocument::StyleSheetResource ? QVariant(teil.text()) : QVariant(teil.content);
    return {};
}

// Builds the table as HTML for two users: mailseite() places it in the page, drucken() turns it
// back into plain text. Each value passes through zeile(), so it must be handed over unescaped
// here or it would be escaped twice.
QString kopftabelle(const QString &mailid, const ParsedMail &mail)
{
    QString von = mail.fromName + u" | "_s + mail.fromAddress;
    if (!mail.organization.isEmpty())
        von += u" | "_s + mail.organization;
    QString tabelle = u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\" bgcolor=\"#CCFFFF\" "
                      "style=\"border: 1px solid black; font-family: 'Segoe UI'; font-size: 10pt; color: #000033\">"_s;
    tabelle += zeile(u"Email-ID:"_s, mailid);
    tabelle += zeile(u"Datum:"_s, mail.date.toString(u"dd.MM.yyyy HH:mm:ss"_s));
    tabelle += zeile(u"Von:"_s, von);
    tabelle += zeile(u"An:"_s, adressliste(mail.toMailboxes));
    tabelle += zeile(u"CC:"_s, mitSemikolon(mail.ccMailboxes));
    tabelle += zeile(u"Antworten an:"_s, mitSemikolon(mail.replyTo));
    QStringList anlagen;
    for (const QString &name : mail.attachmentNames())
        anlagen << kalvero::mail::plainFileName(name);
    tabelle += zeile(u"Anlagen:"_s, anlagen.join(u" | "_s));
    // The clamp keeps the index within the five names: priority 3 gives index 2, "normal"; 0 is
    // raised to 1 and gives index 0; 9 is lowered to 5 and gives index 4.
    tabelle += zeile(u"Priorität:"_s, prioritaetsnamen.value(std::clamp(mail.priority, 1, 5) - 1));
    tabelle += zeile(u"Betreff:"_s, mail.subject);
    return tabelle + u"</table><br>"_s;
}

// Without an HTML part the plain text is escaped and put in a pre block that keeps its line breaks
// but still wraps long lines.
QString mailseite(const QString &mailid, const ParsedMail &mail)
{
    const QString kopf = kopftabelle(mailid, mail);
    const QString html = mail.html();
    if (html.isEmpty())
        return kopf + u"<pre style=\"white-space: pre-wrap\">"_s + mail.plain().toHtmlEscaped() + u"</pre>"_s;
    // The header table goes directly behind the opening body tag, whatever attributes the tag has,
    // so that it becomes part of the page's body: "<html><body bgcolor=x>Hi" gets it before "Hi".
    // A fragment without a body tag simply gets the table in front.
    static const QRegularExpression koerper(u"<body[^>]*>"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch treffer = koerper.match(html);
    if (!treffer.hasMatch())
        return kopf + html;
    QString seite = html;
    seite.insert(treffer.capturedEnd(), kopf);
    return seite;
}

// ---- The window -------------------------------------------------------------------------

Temailreader::Temailreader(
    Leserumgebung umgebung, const QString &mailtabelle, const QString &mailid, QWidget *parent)
    : QDialog(parent)
    , m_umgebung(std::move(umgebung))
    , m_tabelle(mailtabelle == u"Email"_s ? u"Email"_s : u"EmailEingang"_s)
    , m_id(mailid)
    , m_zeile(std::make_unique<kalvero::db::QueryDataset>(m_umgebung.db))
{
    setObjectName(u"emailreader"_s);
    setWindowTitle(u"Email"_s);
    browser = new Mailansicht;
    browser->setObjectName(u"WebBrowser1"_s);
    // Links to the message's own parts are ignored; all other addresses are handed to the program
    // and are not opened in this view.
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &adresse) {
        if (adresse.scheme() != u"cid"_s)
            m_umgebung.adresseOeffnen(adresse);
    });
    lvAnlagen = new QTreeWidget;
    lvAnlagen->setObjectName(u"lvAnlagen"_s);
    lvAnlagen->setHeaderLabels({ u"File Name"_s, u"Content Type"_s });
    lvAnlagen->setRootIsDecorated(false);
    lvAnlagen->setToolTip(u"rechte Maustaste bietet Menü"_s);
    lvAnlagen->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvAnlagen, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &punkt) {
        QMenu menue;
        menue.addAction(u"Anlage speichern unter...."_s, this, [this] {
            // Without a current item the index is -1. anlageSpeichern() and anlageOeffnen() check
            // for that and report that nothing is selected, so the menu needs no check of its own.
            const int eintrag = lvAnlagen->indexOfTopLevelItem(lvAnlagen->currentItem());
            const QString ziel = m_umgebung.speichernUnter(
                lvAnlagen->currentItem() ? lvAnlagen->currentItem()->text(0) : QString());
            if (!ziel.isEmpty())
                anlageSpeichern(eintrag, ziel);
        });
        menue.addAction(u"Anlage öffnen"_s, this,
            [this] { anlageOeffnen(lvAnlagen->indexOfTopLevelItem(lvAnlagen->currentItem())); });
        // exec() returns only when the menu has closed, which is why the menu can be a local
        // object. The position arrives in viewport coordinates and has to be mapped from the
        // viewport.
        menue.exec(lvAnlagen->viewport()->mapToGlobal(punkt));
    });
    connect(lvAnlagen, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem *eintrag) { anlageOeffnen(lvAnlagen->indexOfTopLevelItem(eintrag)); });
    lblTechnik = new QLabel;
    lblTechnik->setObjectName(u"lblTechnik"_s);
    lblTechnik->setToolTip(u"zum Anzeigen weiterer technischer Details klicken"_s);
    m_technik = new QPlainTextEdit;
    m_technik->setObjectName(u"memoTechnik"_s);
    m_technik->setReadOnly(true);
    m_technik->setVisible(false);
    m_technik->setMaximumWidth(320);
    connect(lblTechnik, &QLabel::linkActivated, this, [this] { m_technik->setVisible(!m_technik->isVisible()); });
    lblHinweis = new QLabel;
    lblHinweis->setObjectName(u"lblHinweis"_s);
    lblHinweis->setStyleSheet(u"color: red"_s);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(leisteBauen());
    layout->addWidget(bearbeitungBauen());
    layout->addWidget(lblHinweis);
    auto *mitte = new QHBoxLayout;
    mitte->addWidget(browser, 1);
    mitte->addWidget(m_technik);
    layout->addLayout(mitte, 1);
    layout->addWidget(lvAnlagen);
    layout->addWidget(lblTechnik);
    resize(1100, 850);
    // Only received mails can be answered; a sent one still can be forwarded.
    btnanswer->setEnabled(m_tabelle == u"EmailEingang"_s);
    laden();
    if (GF)
        GF->translation(this);
}

// Defined here and not in the header because the header only declares QueryDataset, and the
// unique_ptr needs the complete type to delete it.
Temailreader::~Temailreader() = default;

QWidget *Temailreader::leisteBauen()
{
    auto *leiste = new QWidget;
    auto *reihe = new QHBoxLayout(leiste);
    reihe->setContentsMargins(0, 0, 0, 0);
    // Creates a button, connects it and appends it to the bar, so the order of the calls below is
    // the order on screen. The pointer is returned for the buttons that are kept as members.
    const auto knopf = [&](const QString &name, const QString &text, auto handler) {
        auto *k = new QPushButton(text);
        k->setObjectName(name);
        connect(k, &QPushButton::clicked, this, handler);
        reihe->addWidget(k);
        return k;
    };
    knopf(u"btnhilfe"_s, u"Hilfe"_s, [this] { m_umgebung.hilfe(u"Emailempfangen.htm"_s); });
    btnanswer = knopf(u"btnanswer"_s, u"antworten"_s, [this] { antworten(); });
    btndrucken = knopf(u"btndrucken"_s, u"drucken"_s, [this] { drucken(); });
    knopf(u"btnschliessen"_s, u"schließen"_s, [this] { close(); });
    btnweiterleiten = knopf(u"btnweiterleiten"_s, u"weiterleiten"_s, [this] { weiterleiten(); });
    btnuebernehmen = knopf(u"btnuebernehmen"_s, u"übernehmen"_s, [this] { uebernehmen(); });
    btnloeschen = knopf(u"btnloeschen"_s, u"löschen"_s, [this] { loeschen(); });
    btneigenerClient = knopf(u"btneigenerClient"_s, u"eigener Client"_s, [this] {
        // The file name is fixed, so each click overwrites the copy written before.
        const QString pfad = m_umgebung.arbeitsordner + u"mail.eml"_s;
        QFile datei(pfad);
        const QByteArray nachricht = nachrichtLaden();
        if (!datei.open(QIODevice::WriteOnly | QIODevice::Truncate) || datei.write(nachricht) != nachricht.size()) {
            meldungen().error(u"Die Datei %1 kann nicht geschrieben werden: %2"_s.arg(pfad, datei.errorString()));
            return;
        }
        datei.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Closing writes out what is still buffered; the other program must not open the file
        // before that.
        datei.close();
        m_umgebung.dateiOeffnen(pfad);
    });
    btnablegen = knopf(u"btnablegen"_s, u"Email im Dok.Archiv ablegen"_s, [this] { ablegen(); });
    reihe->addStretch();
    return leiste;
}

QWidget *Temailreader::bearbeitungBauen()
{
    auto *tafel = new QWidget;
    auto *form = new QFormLayout(tafel);
    form->setContentsMargins(0, 0, 0, 0);
    btnbearbeitet = new QPushButton(u"bearbeitet/von"_s);
    btnbearbeitet->setObjectName(u"btnbearbeitet"_s);
    connect(btnbearbeitet, &QPushButton::clicked, this, [this] { bearbeitetStempeln(); });
    cbPersonal = new QComboBox;
    cbPersonal->setObjectName(u"cbPersonal"_s);
    edtNotiz = new QLineEdit;
    edtNotiz->setObjectName(u"edtNotiz"_s);
    edtNotiz->setMaxLength(255);
    lblKontakt = new QLabel;
    lblKontakt->setObjectName(u"lblKontakt"_s);
    lblKontakt->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The contact number is read from the row at the moment of the click, so a contact assigned
    // after loading is opened correctly.
    connect(lblKontakt, &QLabel::linkActivated, this,
        [this] { m_umgebung.kontaktOeffnen(wert(u"Kundennummer"_s).toString()); });
    edtKontaktsuche = new QLineEdit;
    edtKontaktsuche->setObjectName(u"edtKontaktsuche"_s);
    edtKontaktsuche->setPlaceholderText(u"Kontakt suchen und ENTER"_s);
    connect(edtKontaktsuche, &QLineEdit::returnPressed, this, [this] { kontaktWaehlen(edtKontaktsuche->text()); });
    auto *kontaktReihe = new QHBoxLayout;
    auto *kontaktAblage = new QPushButton(u"Kontakt"_s);
    kontaktAblage->setObjectName(u"btnKontakt"_s);
    kontaktAblage->setToolTip(u"Email im Dok.Archiv ablegen"_s);
    connect(kontaktAblage, &QPushButton::clicked, this, [this] { ablegen(); });
    kontaktReihe->addWidget(kontaktAblage);
    kontaktReihe->addWidget(lblKontakt, 1);
    kontaktReihe->addWidget(edtKontaktsuche, 1);

    // These labels have no member pointer; laden() and bearbeitetStempeln() find them with
    // findChild() by object name and use the result unchecked. A name changed here has to be
    // changed there as well.
    auto *gelesen = new QLabel;
    gelesen->setObjectName(u"lblGelesen"_s);
    auto *bearbeitet = new QLabel;
    bearbeitet->setObjectName(u"lblBearbeitet"_s);
    auto *antwortAn = new QLabel;
    antwortAn->setObjectName(u"lblAntwortenAn"_s);
    auto *lesebestaetigung = new QLabel;
    lesebestaetigung->setObjectName(u"lblLesebestaetigung"_s);
    auto *stempel = new QHBoxLayout;
    stempel->addWidget(gelesen, 1);
    stempel->addWidget(btnbearbeitet);
    stempel->addWidget(bearbeitet, 1);
    form->addRow(u"gelesen/von"_s, stempel);
    form->addRow(u"Antworten an"_s, antwortAn);
    form->addRow(u"Pers.No.:"_s, cbPersonal);
    form->addRow(u"Bearb.Notiz:"_s, edtNotiz);
    form->addRow(u"Lesebestätigung an"_s, lesebestaetigung);
    form->addRow(kontaktReihe);
    return tafel;
}

// Gives an empty QVariant when the dataset is closed or has no row, so callers read "" or 0
// without checking first. This also covers the time after loeschen() has closed the row.
QVariant Temailreader::wert(const QString &feld) const
{
    return m_zeile->active() && !m_zeile->isEmpty() ? m_zeile->value(feld) : QVariant();
}

// File names are appended to this path directly, so arbeitsordner has to end with a separator.
QString Temailreader::anlagenordner() const
{
    return m_umgebung.arbeitsordner;
}

// The message of the row: its MSG, or the archive copy named by archiviert.
QByteArray Temailreader::nachrichtLaden()
{
    // Decides where the message is read from: an empty archiviert means the text is still in MSG.
    // ablegen() fills archiviert and clears MSG in the same post, so the two do not have to be
    // compared.
    const QString archiviert = wert(u"archiviert"_s).toString();
    if (archiviert.isEmpty())
        return msgBytes(wert(u"MSG"_s).toString());
    const QString ordnername
        = archivreferenzholen(*m_umgebung.db, m_umgebung.archivpfad, wert(u"Kundennummer"_s).toString());
    // A missing archive folder or file is no error here: the result is empty, and the caller goes
    // on with an empty message.
    if (ordnername.isEmpty())
        return {};
    const QString datei = m_umgebung.archivpfad + ordnername + u'/' + kalvero::mail::plainFileName(archiviert);
    if (!QFileInfo::exists(datei))
        return {};
    const bool verschluesselt = datei.endsWith(u".enc"_s, Qt::CaseInsensitive);
    // An encrypted copy "x.enc" is decrypted to "x.eml" in the working folder and read there; any
    // other copy is read where it lies.
    const Arbeitskopie klar(anlagenordner() + QFileInfo(datei).completeBaseName() + u".eml"_s);
    if (verschluesselt)
        TDateiverschluesselung(m_umgebung.programmpfad).DecryptFile(datei, klar.pfad());
    // Declared after klar and therefore destroyed before it, so the file is already closed when
    // klar goes out of scope.
    QFile quelle(verschluesselt ? klar.pfad() : datei);
    // laden() and ablegen() catch this error and show its message.
    if (!quelle.open(QIODevice::ReadOnly))
        throw kalvero::Error(u"Die Datei %1 kann nicht gelesen werden: %2"_s.arg(quelle.fileName(), quelle.errorString()));
    return quelle.readAll();
}

void Temailreader::laden()
{
    // A table name cannot be bound as a parameter, so it is inserted into the statement. That
    // works because the constructor reduces m_tabelle to "Email" or "EmailEingang"; the id is
    // bound as a number.
    m_zeile->setSql(u"SELECT * FROM %1 WHERE ID = :id"_s.arg(m_tabelle));
    m_zeile->setParam(u"id"_s, m_id.toLongLong());
    m_zeile->open();
    // The window stays open with the hint, and the rest is skipped since it would have no row to
    // read.
    if (m_zeile->isEmpty()) {
        lblHinweis->setText(u"Die Email gibt es nicht mehr."_s);
        return;
    }
    // If the message cannot be read, m_mail keeps its empty initial state. The page then shows
    // empty header fields, but the notes, person and contact from the row are still loaded.
    try {
        m_mail = kalvero::mail::parseMail(nachrichtLaden());
    } catch (const kalvero::Error &fehler) {
        meldungen().error(fehler.message());
    }
    // The parts come first, because setHtml() already needs them for embedded images.
    browser->setTeile(m_mail.parts);
    browser->setHtml(mailseite(m_id, m_mail));

    // Offers only staff without a leaving date.
    QSqlQuery personal = m_umgebung.db->exec(
        u"SELECT Personalnummer, Nachname, Vorname, Farbe FROM Personal WHERE Austrittsdatum IS NULL ORDER BY Nachname"_s);
    // Each entry carries the list {person number, colour}, which uebernehmen() writes to PersNo
    // and PersColor. This blank entry has number 0 and stands for "nobody".
    cbPersonal->addItem(QString(), QVariantList { 0, 16777215 });
    while (personal.next())
        cbPersonal->addItem(u"%1 %2 %3"_s.arg(personal.value(0).toString(), personal.value(1).toString(),
                                personal.value(2).toString()),
            QVariantList { personal.value(0), personal.value(3) });
    cbPersonal->setCurrentIndex(0);
    // A NULL PersNo reads as 0 and therefore selects the blank entry.
    for (int i = 0; i < cbPersonal->count(); ++i)
        if (cbPersonal->itemData(i).toList().value(0).toLongLong() == wert(u"PersNo"_s).toLongLong())
            cbPersonal->setCurrentIndex(i);
    edtNotiz->setText(wert(u"Bearbeitungsnotiz"_s).toString());

    findChild<QLabel *>(u"lblGelesen"_s)
        ->setText(wert(u"Emailgelesen"_s).toDateTime().toString(u"dd.MM.yyyy HH:mm"_s) + u" "_s
            + wert(u"Emailgelesenvon"_s).toString());
    // The pair holds address and name; only the first reply address is shown. Trimming removes the
    // separating space when the name is missing.
    const auto antwort = m_mail.replyTo.isEmpty() ? std::pair<QString, QString>() : m_mail.replyTo.first();
    findChild<QLabel *>(u"lblAntwortenAn"_s)->setText((antwort.second + u" "_s + antwort.first).trimmed());
    findChild<QLabel *>(u"lblLesebestaetigung"_s)->setText(m_mail.receiptTo);
    // Runs before kontaktAnzeigen(), which reads the Kundennummer that may be stored here. Sent
    // mails are not assigned automatically.
    if (m_tabelle == u"EmailEingang"_s)
        kontaktZuordnen();
    kontaktAnzeigen();
    anlagenListen();

    // Collects the text for the hidden details box: the data of the whole message, then one block
    // per part, counted from 0.
    QStringList technik { u"Mailparts: %1"_s.arg(m_mail.parts.size()), u"Mailcontenttype: "_s + m_mail.contentType,
        u"Mailcontentdisposition: "_s + m_mail.contentDisposition, u"CharSet: "_s + m_mail.charset };
    for (int i = 0; i < m_mail.parts.size(); ++i) {
        const auto &teil = m_mail.parts.at(i);
        technik << QString() << u"Part %1"_s.arg(i) << u"ContentType "_s + teil.contentType
                << u"ContentDisposition "_s + teil.disposition << u"ContentDescription "_s + teil.description
                << (teil.attachment ? u"Parttype: Attachment Filename: "_s + teil.fileName : u"Parttype: Text"_s)
                << u"CharSet:"_s + teil.charset;
        if (teil.attachment)
            technik << u"--als Anlage erkannt"_s;
    }
    // The link target has no meaning of its own; the link is there to fire linkActivated, which
    // shows or hides the details box.
    lblTechnik->setText(u"<a href=\"technik\">technische Info: %1 / %2</a>"_s.arg(m_mail.contentType.toHtmlEscaped())
                            .arg(m_mail.parts.size()));
    m_technik->setPlainText(technik.join(u'\n'));
}

// A received mail without contact goes to the one contact whose address it came from.
void Temailreader::kontaktZuordnen()
{
    // A contact that is already assigned is never replaced, and a mail without sender address
    // cannot be matched.
    if (!wert(u"Kundennummer"_s).toString().isEmpty() || m_mail.fromAddress.isEmpty())
        return;
    // Both sides are compared in lower case. DISTINCT counts contacts, not address rows: two rows
    // for contact 12 still give one result and assign it, while rows for 12 and 15 are ambiguous
    // and lead to the hint. No match leaves the row as it is.
    QSqlQuery treffer = m_umgebung.db->exec(
        u"SELECT DISTINCT Referenz FROM EmailAdressen WHERE LOWER(Email) = :adresse"_s,
        { { u"adresse"_s, m_mail.fromAddress.toLower() } });
    QStringList referenzen;
    while (treffer.next())
        referenzen << QString::number(treffer.value(0).toLongLong());
    if (referenzen.size() > 1) {
        lblHinweis->setText(u"Kundenzuweisung nicht möglich, Emailadresse in Kalvero mehrfach vorhanden"_s);
        return;
    }
    if (referenzen.size() == 1) {
        m_zeile->edit();
        m_zeile->setValue(u"Kundennummer"_s, referenzen.first());
        m_zeile->post();
    }
}

// An assigned contact is shown as a link, which opens the contact when clicked; the text for an
// unassigned one has no link and so does nothing.
void Temailreader::kontaktAnzeigen()
{
    const QString kundennummer = wert(u"Kundennummer"_s).toString();
    if (kundennummer.isEmpty()) {
        lblKontakt->setText(u"noch nicht zugeordnet"_s);
        return;
    }
    const QString nachname = m_umgebung.db
                                 ->scalar(u"SELECT Nachname FROM stamm WHERE Referenz = :PReferenz"_s,
                                     { { u"PReferenz"_s, kundennummer.toDouble() } })
                                 .toString();
    lblKontakt->setText(u"<a href=\"kontakt\">%1 %2</a>"_s.arg(kundennummer.toHtmlEscaped(), nachname.toHtmlEscaped()));
}

void Temailreader::kontaktWaehlen(const QString &suchtext)
{
    // An empty answer means no contact was chosen, and the present assignment stays.
    const QString referenz = m_umgebung.kontaktSuchen(suchtext);
    if (referenz.isEmpty())
        return;
    m_zeile->edit();
    m_zeile->setValue(u"Kundennummer"_s, referenz);
    m_zeile->post();
    kontaktAnzeigen();
}

void Temailreader::anlagenListen()
{
    // List and index are cleared and filled together: line n of lvAnlagen belongs to
    // m_mail.parts[m_anlagenteile[n]]. Sorting the list or adding a line without its index would
    // save the wrong part.
    lvAnlagen->clear();
    m_anlagenteile.clear();
    QSet<QString> vergeben;
    for (int i = 0; i < m_mail.parts.size(); ++i) {
        const auto &teil = m_mail.parts.at(i);
        if (!teil.attachment)
            continue;
        // Inline parts are left out, as they usually belong to the page itself. The exception is a
        // PDF with a file name, which is listed like a normal attachment.
        const bool inline_ = teil.disposition == u"inline"_s;
        if (inline_ && !(teil.contentType.contains(u"application/pdf"_s) && !teil.fileName.isEmpty()))
            continue;
        QString name = kalvero::mail::plainFileName(teil.fileName);
        // A part without a usable name gets a unique one, since the name is needed to write the
        // file.
        if (name.isEmpty())
            name = QUuid::createUuid().toString() + u".txt"_s;
        // Each attachment is written under its shown name: a second "Rechnung.pdf" becomes
        // "Rechnung (2).pdf" instead of replacing the first.
        const QFileInfo teile(name);
        // The number is always added to the original name, so a third "Rechnung.pdf" becomes
        // "Rechnung (3).pdf" and not "Rechnung (2) (3).pdf". Names are compared in lower case,
        // because "rechnung.PDF" would be the same file on systems that ignore case. Without an
        // extension "Notiz" becomes "Notiz (2)".
        const QString endung = teile.suffix().isEmpty() ? QString() : u'.' + teile.suffix();
        for (int nummer = 2; vergeben.contains(name.toLower()); ++nummer)
            name = u"%1 (%2)%3"_s.arg(teile.completeBaseName()).arg(nummer).arg(endung);
        vergeben.insert(name.toLower());
        m_anlagenteile << i;
        lvAnlagen->addTopLevelItem(new QTreeWidgetItem({ name, teil.contentType }));
    }
    lvAnlagen->setVisible(!m_anlagenteile.isEmpty());
    // Grows with the number of lines: three attachments give 20 * 3 + 50 = 110 pixels.
    lvAnlagen->setFixedHeight(20 * int(m_anlagenteile.size()) + 50);
}

// Takes the line in the attachment list, not the index of the part, and returns true only if the
// whole content was accepted for writing. Without a selection the line is -1, which ends in the
// message.
bool Temailreader::anlageSpeichern(int eintrag, const QString &ziel)
{
    if (eintrag < 0 || eintrag >= m_anlagenteile.size()) {
        meldungen().information(u"Keine Anlage gewählt."_s);
        return false;
    }
    // Removing the target first creates a new file instead of writing into an existing one.
    QFile::remove(ziel);
    QFile datei(ziel);
    const QByteArray &inhalt = m_mail.parts.at(m_anlagenteile.at(eintrag)).content;
    // A short write, for example on a full disk, counts as a failure just like a file that cannot
    // be opened.
    if (!datei.open(QIODevice::WriteOnly) || datei.write(inhalt) != inhalt.size()) {
        meldungen().error(u"Die Anlage kann nicht gespeichert werden: "_s + datei.errorString());
        return false;
    }
    return true;
}

void Temailreader::anlageOeffnen(int eintrag)
{
    // Checked here as well as in anlageSpeichern(), because the line's text is read before that
    // method is called.
    if (eintrag < 0 || eintrag >= m_anlagenteile.size()) {
        meldungen().information(u"Keine Anlage gewählt."_s);
        return;
    }
    // Uses the name from the list, which is unique within this mail; a file of that name left in
    // the folder is replaced. It is opened only after anlageSpeichern() has returned, when its
    // QFile is closed.
    const QString ziel = anlagenordner() + lvAnlagen->topLevelItem(eintrag)->text(0);
    if (anlageSpeichern(eintrag, ziel))
        m_umgebung.dateiOeffnen(ziel);
}

// Stores note and person, from the button and also before filing and on closing. Nothing is
// written unless one of them differs from the row, so merely reading a mail causes no update here.
void Temailreader::uebernehmen()
{
    if (!m_zeile->active() || m_zeile->isEmpty())
        return;
    const QVariantList person = cbPersonal->currentData().toList();
    const bool anders = edtNotiz->text() != wert(u"Bearbeitungsnotiz"_s).toString()
        || person.value(0).toLongLong() != wert(u"PersNo"_s).toLongLong();
    if (!anders)
        return;
    m_zeile->edit();
    m_zeile->setValue(u"Bearbeitungsnotiz"_s, edtNotiz->text());
    m_zeile->setValue(u"PersNo"_s, person.value(0));
    m_zeile->setValue(u"PersColor"_s, person.value(1));
    m_zeile->post();
    // Makes closeEvent() tell the mail client to reload its list.
    m_geaendert = true;
}

// Fills time and user only where they are still empty, so the first stamp stays when the button is
// clicked again or the mail is answered later. Sent mails are not stamped.
void Temailreader::bearbeitetStempeln()
{
    if (m_tabelle != u"EmailEingang"_s || !m_zeile->active() || m_zeile->isEmpty())
        return;
    m_zeile->edit();
    if (m_zeile->value(u"Emailbearbeitet"_s).isNull())
        m_zeile->setValue(u"Emailbearbeitet"_s, kalvero::Clock::now());
    if (m_zeile->value(u"Emailbearbeitetvon"_s).toString().isEmpty())
        m_zeile->setValue(u"Emailbearbeitetvon"_s, m_umgebung.benutzerschreibzeichen.left(50));
    m_zeile->post();
    findChild<QLabel *>(u"lblBearbeitet"_s)
        ->setText(m_zeile->value(u"Emailbearbeitet"_s).toDateTime().toString(u"dd.MM.yyyy HH:mm"_s) + u" "_s
            + m_zeile->value(u"Emailbearbeitetvon"_s).toString());
    m_geaendert = true;
}

// Shared part of replying and forwarding; each caller sets the recipient afterwards. The mail is
// stamped as processed before the editor is requested, so the stamp remains even if no editor is
// returned. Callers have to check for null.
Tmailfrmmessageeditor *Temailreader::antwortEditor(const QString &vorsatz, int leerzeilen)
{
    bearbeitetStempeln();
    Tmailfrmmessageeditor *editor = m_umgebung.neuerEditor();
    if (!editor)
        return nullptr;
    editor->edtCC->clear();
    editor->edtSubject->setText(vorsatz + m_mail.subject.left(200));
    const QString kundennummer = wert(u"Kundennummer"_s).toString();
    if (!kundennummer.isEmpty())
        editor->kontaktSetzen(kundennummer);
    // Quotes the text of the displayed page, so the header table is included. The line breaks in
    // front, 2 for a reply and 4 for a forward, leave room for the new text, and the cursor is
    // then moved there.
    editor->RichEditMail->setPlainText(QString(leerzeilen, u'\n') + u"----- Ursprüngliche Nachricht -----\n"_s
        + browser->toPlainText().trimmed());
    editor->RichEditMail->moveCursor(QTextCursor::Start);
    return editor;
}

void Temailreader::antworten()
{
    Tmailfrmmessageeditor *editor = antwortEditor(u"AW: "_s, 2);
    // The first reply address takes precedence over the sender. It is set after antwortEditor()
    // has passed on the contact, so this address is what ends up in the field.
    if (editor)
        editor->edtTO->setText(m_mail.replyTo.isEmpty() ? m_mail.fromAddress : m_mail.replyTo.first().first);
}

void Temailreader::weiterleiten()
{
    Tmailfrmmessageeditor *editor = antwortEditor(u"WG: "_s, 4);
    if (!editor)
        return;
    editor->edtTO->clear();
    // Saves each listed attachment to the working folder and attaches it from there. One that
    // cannot be saved is reported and left out, and the others still go along.
    for (int i = 0; i < m_anlagenteile.size(); ++i) {
        const QString pfad = anlagenordner() + lvAnlagen->topLevelItem(i)->text(0);
        if (anlageSpeichern(i, pfad))
            editor->lvFiles->anlageHinzufuegen(pfad);
    }
}

// Files the mail encrypted in the contact's archive folder; the row keeps only the copy's name.
void Temailreader::ablegen()
{
    // Stores a pending note and person first, because loeschen() closes the row at the end and
    // nothing could be written after that.
    uebernehmen();
    const QString kundennummer = wert(u"Kundennummer"_s).toString();
    if (kundennummer.isEmpty()) {
        meldungen().information(u"Bitte wählen Sie die Kundenakte aus"_s);
        return;
    }
    // Already filed: loeschen() keeps a row with archiviert set, so this just closes the window.
    if (!wert(u"archiviert"_s).toString().isEmpty()) {
        loeschen();
        return;
    }
    const QString ordner = archivkopieOrdner(
        m_umgebung.archivpfad, archivreferenzholen(*m_umgebung.db, m_umgebung.archivpfad, kundennummer));
    QDir().mkpath(ordner);
    // A mail without a valid date is filed under the current time.
    const QDateTime datum = m_mail.date.isValid() ? m_mail.date : kalvero::Clock::now();
    // Shortens the subject so that folder and subject together stay within 233 characters: a
    // folder path of 100 leaves 133, one of 240 leaves 0.
    const int rest = std::max(0, 233 - int(ordner.size()));
    const QString name = freierKopiename(ordner, archivkopieName(datum, m_mail.subject.left(rest)));
    // The ending matters: nachrichtLaden() recognises by ".enc" that the copy has to be decrypted.
    const QString enc = QFileInfo(name).completeBaseName() + u".enc"_s;
    try {
        // The order protects the message: the encrypted copy is complete before the row gives up
        // its MSG. nachrichtLaden() still reads MSG here, as archiviert is empty up to this point.
        const Arbeitskopie klar(m_umgebung.arbeitsordner + u"ablage.eml"_s);
        klar.schreiben(nachrichtLaden());
        TDateiverschluesselung(m_umgebung.programmpfad).EncryptFile(klar.pfad(), ordner + enc);
        m_zeile->edit();
        m_zeile->setValue(u"archiviert"_s, enc);
        m_zeile->setValue(u"MSG"_s, QVariant());
        m_zeile->post();
    } catch (const kalvero::Error &fehler) {
        // The row was not changed over to the copy, so the copy is removed again. The message
        // remains in MSG, and the window stays open for another attempt.
        QFile::remove(ordner + enc);
        meldungen().error(fehler.message());
        return;
    } catch (const kalvero::db::DbError &fehler) {
        QFile::remove(ordner + enc);
        meldungen().error(u"Die Email konnte nicht abgelegt werden:\n"_s + fehler.message());
        return;
    }
    // archiviert is set now, so this reloads the list and closes the window without deleting the
    // row.
    loeschen();
}

// Deletes the row only if the mail is not archived; for an archived one it is merely the way to
// close. Closing the dataset makes uebernehmen() in closeEvent() return at once, and clearing
// m_geaendert prevents a second reload of the list.
void Temailreader::loeschen()
{
    if (m_zeile->active() && !m_zeile->isEmpty() && wert(u"archiviert"_s).toString().isEmpty())
        m_zeile->remove();
    m_zeile->close();
    m_umgebung.eingangGeaendert();
    m_geaendert = false;
    close();
}

void Temailreader::closeEvent(QCloseEvent *ereignis)
{
    try {
        uebernehmen();
    } catch (const std::exception &) {
        // The window closes all the same; what could not be stored stays as it was.
    }
    // Checked after uebernehmen(), which may have set the flag just now.
    if (m_geaendert && m_tabelle == u"EmailEingang"_s)
        m_umgebung.eingangGeaendert();
    QDialog::closeEvent(ereignis);
}

// Prints plain text. The body is taken from the message and not from the browser, whose page
// already contains the header table and would print it twice.
void Temailreader::drucken()
{
    QTextDocument kopf;
    kopf.setHtml(kopftabelle(m_id, m_mail));
    const QString html = m_mail.html();
    const QString text = html.isEmpty() ? m_mail.plain() : QTextDocumentFragment::fromHtml(html).toPlainText();
    m_umgebung.drucken(kopf.toPlainText(), text);
}
