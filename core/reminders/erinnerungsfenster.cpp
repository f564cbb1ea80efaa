/*
 * Collects reminder messages in a list and shows one of them, chosen by m_aktuell, in a small
 * always-on-top window. The index is -1 exactly while the list is empty and otherwise points into
 * it; the methods that change the list or the index restore this before they refresh the display.
 * A caller fills the list with hinzufuegen and then calls anzeigen, which goes to the first
 * message and starts the hide timer. Link clicks are not acted on here but passed on as a signal
 * with the index of the message.
 */
#include "core/reminders/erinnerungsfenster.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int hoechstbreite = 400;

QToolButton *leistenknopf(const QString &text, const QString &hinweis, QWidget *parent)
{
    auto *knopf = new QToolButton(parent);
    knopf->setText(text);
    knopf->setToolTip(hinweis);
    knopf->setAutoRaise(true);
    return knopf;
}

// The messages give font sizes in points as the sizes of FONT tags, which Qt's rich text would
// read as the HTML steps 1 to 7; shown as point sizes instead.
QString anzeigeHtml(QString html)
{
    // Matches only when size directly follows the tag name, as erinnerungHtml writes it; a color
    // attribute behind it stays untouched. A size of 14 becomes a font-size of 14pt.
    static const QRegularExpression groesse(
        u"<FONT size=\"(\\d+)\""_s, QRegularExpression::CaseInsensitiveOption);
    return html.replace(groesse, u"<FONT style=\"font-size:\\1pt\""_s);
}

} // namespace

TErinnerungsfenster::TErinnerungsfenster(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_text(new QTextBrowser(this))
    , m_position(new QLabel(this))
    , m_zurueck(leistenknopf(u"◀"_s, u"Vorheriger Termin"_s, this))
    , m_weiter(leistenknopf(u"▶"_s, u"Nächster Termin"_s, this))
    , m_schliessen(leistenknopf(u"×"_s, u"Fenster schliessen"_s, this))
    , m_ausblenden(new QTimer(this))
{
    setObjectName(u"AlertWindow1"_s);
    setFont(QFont(u"Arial"_s));
    setMaximumWidth(hoechstbreite);
    setStyleSheet(u"TErinnerungsfenster { background: #fffbe6; border: 1px solid #a08000; }"_s);
    // A plain QWidget subclass does not paint the background and border of its style sheet without
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Otherwise QTextBrowser would try to load the clicked anchor as a document and replace the
    // message. anchorClicked is still emitted.
    m_text->setOpenLinks(false);
    m_text->setOpenExternalLinks(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setMinimumSize(320, 220);

    auto *leiste = new QHBoxLayout;
    leiste->addWidget(m_zurueck);
    leiste->addWidget(m_position);
    leiste->addWidget(m_weiter);
    leiste->addStretch();
    leiste->addWidget(m_schliessen);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(leiste);
    layout->addWidget(m_text);

    m_ausblenden->setSingleShot(true);
    m_ausblenden->setInterval(50000);
    connect(m_ausblenden, &QTimer::timeout, this, &QWidget::hide);
    connect(m_zurueck, &QToolButton::clicked, this, [this] { zeigeMeldung(m_aktuell - 1); });
    connect(m_weiter, &QToolButton::clicked, this, [this] { zeigeMeldung(m_aktuell + 1); });
    connect(m_schliessen, &QToolButton::clicked, this, &QWidget::hide);
    // The links are no addresses but a prefix and a key ("GUID{...}"): handed on as written,
    // not with the braces percent-encoded.
    connect(m_text, &QTextBrowser::anchorClicked, this,
        [this](const QUrl &anker) { emit ankerGeklickt(QUrl::fromPercentEncoding(anker.toEncoded()), m_aktuell); });
}

void TErinnerungsfenster::setzeAnzeigedauer(int millisekunden)
{
    // In milliseconds. If the timer is already running, Qt starts it over with the new time.
    m_ausblenden->setInterval(millisekunden);
}

void TErinnerungsfenster::setzeAutomatischAusblenden(bool an)
{
    // Read when anzeigen is called, so a change counts from the next showing.
    m_automatisch = an;
}

void TErinnerungsfenster::leeren()
{
    m_meldungen.clear();
    m_aktuell = -1;
    aktualisieren();
}

void TErinnerungsfenster::hinzufuegen(const QString &html)
{
    m_meldungen.append(html);
    // Laying out the shown message again for every one added made a tick with a hundred due
    // reminders take a hundred layouts.
    if (m_aktuell >= 0) {
        leisteAktualisieren();
        return;
    }
    // Only the first message added to an empty list is laid out; for later ones just the position
    // text and the arrows change, for example from "1 von 1" to "1 von 2".
    m_aktuell = 0;
    aktualisieren();
}

void TErinnerungsfenster::loeschen(int index)
{
    if (index < 0 || index >= m_meldungen.size())
        return;
    m_meldungen.removeAt(index);
    // Goes back to the first remaining message rather than to a neighbour of the removed one.
    // Removing the last one left also hides the window.
    m_aktuell = m_meldungen.isEmpty() ? -1 : 0;
    aktualisieren();
    if (m_meldungen.isEmpty())
        hide();
}

void TErinnerungsfenster::zeigeMeldung(int index)
{
    if (index < 0 || index >= m_meldungen.size())
        return;
    m_aktuell = index;
    aktualisieren();
}

QString TErinnerungsfenster::position() const
{
    return QString::asprintf("%d von %d", m_aktuell + 1, int(m_meldungen.size()));
}

void TErinnerungsfenster::aktualisieren()
{
    // value() returns an empty string for index -1, so an emptied list clears the text.
    m_text->setHtml(anzeigeHtml(m_meldungen.value(m_aktuell)));
    leisteAktualisieren();
}

void TErinnerungsfenster::leisteAktualisieren()
{
    // position() would read "0 von 0" for an empty list, so the label is left blank then.
    m_position->setText(m_meldungen.isEmpty() ? QString() : position());
    m_zurueck->setEnabled(m_aktuell > 0);
    m_weiter->setEnabled(m_aktuell + 1 < m_meldungen.size());
}

void TErinnerungsfenster::anzeigen()
{
    // The message is set before adjustSize so that the window is measured with its content. An
    // empty list is ignored by the range check in zeigeMeldung.
    zeigeMeldung(0);
    adjustSize();
    if (const QScreen *bildschirm = QGuiApplication::primaryScreen())
        move(bildschirm->availableGeometry().topLeft());
    show();
    raise();
    // Starting a running timer restarts it, so a repeated call gives the window its full display
    // time again.
    if (m_automatisch)
        m_ausblenden->start();
}
