/*
 * Builds the dashboard with its counters, goal display and month calendar and keeps it current.
 * actAktualisierenExecute runs one refresh: counters, planning, Google synchronisation, goals and
 * calendar in turn, and last the e-mail count, which may finish later. emailsGezaehlt ends the
 * refresh: it clears m_laeuft, which holds off a second run, and starts the timer for the next
 * one. Clicks on labels pass through one event filter and leave as signals. Failures while loading
 * the calendar or the Google settings go to m_protokoll, so the later steps still run.
 */
#include "core/mainwindow/dashboard.h"

#include "core/datamodule/dm2.h"
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/klapppanel.h"
#include "core/organisation/datensatzleiste.h"
#include "core/mainwindow/monatskalender.h"
#include "core/start/seams.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString platzhalter = u"..."_s;
const QString nichtVerfuegbar = u"nicht verfügbar"_s;
const QString emailText = u" Email/s auf dem Server"_s;
const QString zeitformat = u"dd.MM.yyyy hh:mm:ss"_s;

// The text after each counter's number, in the order of Hinweis.
const std::array<QString, hinweisAnzahl> &zaehlertexte()
{
    // Position decides the pairing: zaehlerSchreiben lists its labels in this same order, so index
    // 5 is " Termine heute" and goes to lblanzahltermine. The leading blank separates the text
    // from the number put before it.
    static const std::array<QString, hinweisAnzahl> texte { u" fällige Wiedervorlagen"_s,
        u" fällige Aufgaben"_s, u" WP: Kursziel erreicht"_s, u" WP: Stop-Loss-Limit erreicht"_s,
        u" WP erreichen in Kürze das Laufzeit-Ende"_s, u" Termine heute"_s, u" unbearbeit"_s,
        u" ungelesen"_s };
    return texte;
}

QLabel *gruppe(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(u"font-weight: bold; color: #2a4f7a;"_s);
    return label;
}

// The entries of the month calendar: appointments always, follow-ups still open
// unless the settings hide them, activities when the settings show them, and the
// entries that the daily upkeep writes (kinds 5 and 6).
// The kind is compared through an expression: compared plainly, SQLite read every appointment
// of each kind through the index on the kind (a birthday for every contact) instead of the days
// asked for through the index on the begin, which holds the kind as well.
QString terminarten(bool wiedervorlagenAusblenden, bool aktivitaetenZeigen)
{
    // A missing kind becomes -1, which matches none of the branches below, so such an entry is not
    // shown.
    const QString art = u"COALESCE(TerminArt, -1)"_s;
    QString arten = art + u"=0 "_s;
    if (!wiedervorlagenAusblenden)
        arten += u" OR (%1=1 AND TerminErledigt IS NULL) "_s.arg(art);
    if (aktivitaetenZeigen)
        arten += u" OR %1=2 "_s.arg(art);
    arten += u" OR %1=5 OR %1=6"_s.arg(art);
    // The brackets are needed because the callers go on with AND and a date range. AND binds
    // tighter than OR, so without them the range would apply only to the last kind and the others
    // would come from all dates.
    return u"("_s + arten + u")"_s;
}

// A day out of a date column: text "yyyy-MM-dd..." on the file database, a date on the server.
QDate tagAus(const QVariant &wert)
{
    // Ten characters cover "2024-03-31" and cut off a time behind it. A NULL gives an empty string
    // and so an invalid date, which the caller has to handle.
    return QDate::fromString(wert.toString().left(10), Qt::ISODate);
}

// Null as long as the data module or its connection does not exist; each caller checks for that.
// The data module keeps ownership of the pointer.
kalvero::db::Connection *hauptverbindung()
{
    if (!DM2 || !DM2->ADOConnection1)
        return nullptr;
    return DM2->ADOConnection1.get();
}

void protokollieren(const QString &text)
{
    if (GF)
        GF->writelogentry(text);
}

// "nn:ss,zzz"
QString dauerText(qint64 millisekunden)
{
    // 65250 ms gives 65250 / 60000 = 1 minute, 65 % 60 = 5 seconds and a rest of 250, so
    // "01:05,250". Minutes do not roll over into hours: one hour reads "60:00,000".
    return u"%1:%2,%3"_s.arg(millisekunden / 60000, 2, 10, QLatin1Char('0'))
        .arg((millisekunden / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(millisekunden % 1000, 3, 10, QLatin1Char('0'));
}

// The goal smileys: 0 no plan (grey, no face), 1 below 90 % (red, sad), 2 below 100 % (yellow,
// straight), 3 reached (green, laughing).
QIcon smiley(int bild)
{
    // bild is used as an index without a check here and must lie between 0 and 3;
    // zielerreichungSetzen clamps it before the call.
    static const QColor farben[] { QColor(0xc8, 0xc8, 0xc8), QColor(0xe5, 0x39, 0x35), QColor(0xfd, 0xd8, 0x35),
        QColor(0x43, 0xa0, 0x47) };
    QPixmap flaeche(32, 32);
    flaeche.fill(Qt::transparent);
    QPainter maler(&flaeche);
    maler.setRenderHint(QPainter::Antialiasing);
    maler.setPen(QPen(Qt::black, 1.5));
    maler.setBrush(farben[bild]);
    maler.drawEllipse(QRectF(2, 2, 28, 28));
    if (bild > 0) {
        maler.setBrush(Qt::black);
        maler.drawEllipse(QPointF(11.5, 12.5), 2, 2.5);
        maler.drawEllipse(QPointF(20.5, 12.5), 2, 2.5);
        maler.setBrush(Qt::NoBrush);
        maler.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
        QPainterPath mund(QPointF(10, 21));
        // The height of the curve's control point; the mouth ends at y = 21 on both sides and y
        // grows downwards. With 17 the middle rises to (21 + 2 * 17 + 21) / 4 = 19 and the corners
        // hang; with 26 it sinks to 23.5 and the mouth smiles; 21 keeps it straight.
        const qreal bogen = bild == 1 ? 17 : bild == 2 ? 21 : 26;
        mund.quadTo(QPointF(16, bogen), QPointF(22, 21));
        maler.drawPath(mund);
    }
    // Painting has to be finished before the pixmap is copied into the icon.
    maler.end();
    return QIcon(flaeche);
}

} // namespace

TDashboard::TDashboard(QWidget *parent)
    : QWidget(parent)
    , VrTimer1(new QTimer(this))
    , m_hinweise(protokollieren)
    , m_protokoll(protokollieren)
{
    setObjectName(u"AdvPanel1"_s);
    VrTimer1->setObjectName(u"VrTimer1"_s);
    VrTimer1->setInterval(300000);
    // Single shot, so the five minutes count from the end of one refresh, where emailsGezaehlt
    // starts the timer, and a slow refresh cannot be overtaken by the next. The constructor does
    // not start it.
    VrTimer1->setSingleShot(true);
    connect(VrTimer1, &QTimer::timeout, this, &TDashboard::actAktualisierenExecute);
    connect(&m_pop3, &Pop3Zaehler::fertig, this, &TDashboard::emailsGezaehlt);

    auto *spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    // The three build methods create the panels without a parent; adding them to the layout below
    // gives them to this widget. zielerreichungAnzeigen uses the labels and buttons made here and
    // therefore has to come after them.
    baueHinweise();
    baueZielerreichung();
    baueKalender();
    spalte->addWidget(AdvPanel10);
    spalte->addWidget(AdvPanel4);
    spalte->addWidget(AdvPanel2, 1);
    zielerreichungAnzeigen();
}

TDashboard::~TDashboard() = default;

// The label shows the placeholder until the first refresh writes a number.
QLabel *TDashboard::zaehler(const QString &name, const std::function<void()> &klick)
{
    auto *label = new QLabel(platzhalter);
    label->setObjectName(name);
    klickbar(label, klick);
    return label;
}

void TDashboard::klickbar(QWidget *element, const std::function<void()> &klick)
{
    element->setCursor(Qt::PointingHandCursor);
    element->installEventFilter(this);
    // The widget is the key under which eventFilter finds the action; installing the filter
    // without this entry would have no effect on a click.
    m_klicks.insert(element, klick);
}

bool TDashboard::eventFilter(QObject *objekt, QEvent *ereignis)
{
    // The type is tested first because only then is the cast to QMouseEvent valid. Acting on the
    // release of the left button leaves the other buttons to normal handling.
    if (ereignis->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(ereignis)->button() == Qt::LeftButton) {
        const auto klick = m_klicks.constFind(objekt);
        if (klick != m_klicks.constEnd()) {
            (*klick)();
            // A click that was handled ends here; everything else goes on to the base class.
            return true;
        }
    }
    return QWidget::eventFilter(objekt, ereignis);
}

void TDashboard::baueHinweise()
{
    AdvPanel10 = new KlappPanel(u"AdvPanel10"_s, u"Hinweise"_s);
    AdvPanel10->setToolTip(u"Aktueller Bereich (verkleiner- und vergrößerbar)"_s);

    lblAnzahlWiedervorlagen
        = zaehler(u"lblAnzahlWiedervorlagen"_s, [this] { emit wiedervorlagenGewaehlt(); });
    lblAnzahlAufgaben = zaehler(u"lblAnzahlAufgaben"_s, [this] { emit aufgabenGewaehlt(); });
    lblanzahltermine
        = zaehler(u"lblanzahltermine"_s, [this] { emit kalenderGewaehlt(kalvero::Clock::today()); });
    // The number tells the receiver which list is meant: 1 stop-loss, 2 price target, 3 end of
    // term. This is not the display order, where the price target stands above the stop-loss.
    lblAnzahlStopLoss = zaehler(u"lblAnzahlStopLoss"_s, [this] { emit depotauswertungGewaehlt(1); });
    lblAnzahlKursziel = zaehler(u"lblAnzahlKursziel"_s, [this] { emit depotauswertungGewaehlt(2); });
    lblAnzahlLaufzeitEnde = zaehler(u"lblAnzahlLaufzeitEnde"_s, [this] { emit depotauswertungGewaehlt(3); });
    lblAnzahlEmails = zaehler(u"lblAnzahlEmails"_s, [this] { emit emailsAufServerGewaehlt(); });
    lblEmailEingangUnbearbeitet
        = zaehler(u"lblEmailEingangUnbearbeitet"_s, [this] { emit emailEingangGewaehlt(); });
    lblEmailEingangUngelesen
        = zaehler(u"lblEmailEingangUngelesen"_s, [this] { emit emailEingangGewaehlt(); });

    CheckEmails = new QCheckBox(u"Prüfung auf Emails miteinbeziehen"_s);
    CheckEmails->setObjectName(u"CheckEmails"_s);
    CheckEmails->setToolTip(u"soll Kalvero überprüfen, ob auf Ihrem Emailserver Emaileingänge liegen"_s);
    // Set before the connection below is made, so that loading the stored value does not write it
    // straight back.
    if (GF)
        CheckEmails->setChecked(GF->einstellungsini().lesen(einstellung::checkEmails()));
    connect(CheckEmails, &QCheckBox::toggled, this, [](bool an) {
        if (!GF)
            return;
        // Qt does not support exceptions that leave a slot, so a failed write is logged here. The
        // box keeps its new state and kalkemails follows it until the program ends.
        try {
            GF->einstellungsini().schreiben(einstellung::checkEmails(), an);
        } catch (const std::exception &fehler) {
            protokollieren(u"Einstellung CheckEmails nicht gespeichert: "_s + fehlerUrsache(fehler));
        }
    });

    CheckGoogleSync = new QCheckBox(u"Synchronisation mit Google-Calendar aktiv"_s);
    CheckGoogleSync->setObjectName(u"CheckGoogleSync"_s);
    // Shows a setting of the Google settings window; it is changed there.
    CheckGoogleSync->setAttribute(Qt::WA_TransparentForMouseEvents);
    CheckGoogleSync->setFocusPolicy(Qt::NoFocus);

    auto *gitter = new QGridLayout;
    gitter->addWidget(gruppe(u"     AKTUELL"_s), 0, 0);
    gitter->addWidget(lblAnzahlWiedervorlagen, 1, 0);
    gitter->addWidget(lblAnzahlAufgaben, 2, 0);
    gitter->addWidget(lblanzahltermine, 3, 0);
    gitter->addWidget(gruppe(u" WERTPAPIERE"_s), 0, 1);
    gitter->addWidget(lblAnzahlKursziel, 1, 1);
    gitter->addWidget(lblAnzahlStopLoss, 2, 1);
    gitter->addWidget(lblAnzahlLaufzeitEnde, 3, 1);
    gitter->addWidget(gruppe(u"       EMAILS"_s), 0, 2);
    gitter->addWidget(lblAnzahlEmails, 1, 2);
    gitter->addWidget(lblEmailEingangUnbearbeitet, 2, 2);
    gitter->addWidget(lblEmailEingangUngelesen, 3, 2);
    gitter->addWidget(CheckEmails, 4, 2);
    gitter->setColumnStretch(3, 1);
    AdvPanel10->inhalt()->addLayout(gitter);

    auto *knoepfe = new QHBoxLayout;
    m_aktualisierenKnopf = new QToolButton;
    m_todayKnopf = new QToolButton;
    for (QToolButton *knopf : { m_aktualisierenKnopf, m_todayKnopf }) {
        knopf->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        knopf->setVisible(false); // until setzeAktionen gives it its action
        knoepfe->addWidget(knopf);
    }
    knoepfe->addWidget(CheckGoogleSync);
    knoepfe->addStretch(1);
    AdvPanel10->inhalt()->addLayout(knoepfe);
}

void TDashboard::baueKalender()
{
    AdvPanel2 = new KlappPanel(u"AdvPanel2"_s, u"Kalenderübersicht"_s);
    MonthCalendar1 = new TMonatskalender;
    AdvPanel2->inhalt()->addWidget(MonthCalendar1, 0, Qt::AlignLeft | Qt::AlignTop);
    connect(MonthCalendar1, &TMonatskalender::tagGewaehlt, this, &TDashboard::kalenderGewaehlt);
    connect(MonthCalendar1, &TMonatskalender::monatGewechselt, this, &TDashboard::kalenderLaden);
    // The calendar asks for the subjects of a day only when it needs them; kalenderLaden supplies
    // just the marks.
    MonthCalendar1->setzeBetreffquelle([this](const QDate &tag) { return betreffe(tag); });
}

void TDashboard::baueZielerreichung()
{
    AdvPanel4 = new KlappPanel(u"AdvPanel4"_s, u"Zielerreichung"_s);
    auto *zeile = new QHBoxLayout;
    const auto planung = [this] { emit planungGewaehlt(); };
    Label2 = new QLabel(u"Zielerreichung bis heute"_s);
    Label2->setObjectName(u"Label2"_s);
    labelZEUmsatz = new QLabel;
    labelZEUmsatz->setObjectName(u"labelZEUmsatz"_s);
    LabelZEProvision = new QLabel;
    LabelZEProvision->setObjectName(u"LabelZEProvision"_s);
    LabelZEBewertung = new QLabel;
    LabelZEBewertung->setObjectName(u"LabelZEBewertung"_s);
    for (QLabel *label : { Label2, labelZEUmsatz, LabelZEProvision, LabelZEBewertung }) {
        klickbar(label, planung);
        zeile->addWidget(label);
    }
    AdvGlowButton40 = new QToolButton;
    AdvGlowButton45 = new QToolButton;
    AdvGlowButton46 = new QToolButton;
    // Must stay in the order of the loop below, since the names are handed out by position.
    const QStringList namen { u"AdvGlowButton40"_s, u"AdvGlowButton45"_s, u"AdvGlowButton46"_s };
    int i = 0;
    for (QToolButton *knopf : { AdvGlowButton40, AdvGlowButton45, AdvGlowButton46 }) {
        knopf->setObjectName(namen.at(i++));
        knopf->setToolTip(u"ich plane meinen Erfolg: Soll-/Ist-Vergleich"_s);
        connect(knopf, &QToolButton::clicked, this, planung);
        zeile->addWidget(knopf);
    }
    zeile->addStretch(1);
    AdvPanel4->inhalt()->addLayout(zeile);
}

void TDashboard::setzeAktionen(QAction *aktualisieren, QAction *today)
{
    // Either action may be null; its button then stays hidden. Until this method is called, both
    // are invisible.
    m_aktualisierenKnopf->setDefaultAction(aktualisieren);
    m_aktualisierenKnopf->setVisible(aktualisieren != nullptr);
    m_todayKnopf->setDefaultAction(today);
    m_todayKnopf->setVisible(today != nullptr);
}

void TDashboard::actAktualisierenExecute()
{
    // A run can still be waiting for the e-mail count after this method has returned. A further
    // request in that time is dropped, not queued.
    if (m_laeuft)
        return;
    m_laeuft = true;
    m_dauer.start();
    // A refresh started by hand must not meet the timer of the previous one; emailsGezaehlt starts
    // it again at the end.
    VrTimer1->stop();
    m_hinweise.kalkhinweisdaten(hauptverbindung(), kalvero::Clock::now());
    zaehlerSchreiben();
    if (!pw().planungaktuell) {
        // The calculation runs only when the planning is out of date and a procedure is registered
        // under this name; otherwise the step is skipped without a message.
        if (const auto kalkplanung = fensterregister().ablauf(u"kalkplanung"_s)) {
            if (Form1)
                Form1->setStatusPanel(5, u"Planungsdaten werden berechnet"_s);
            TDatensatzleiste::ausfuehren(kalkplanung);
            if (Form1)
                Form1->setStatusPanel(5, u"Planungsdaten sind berechnet"_s);
        }
    }
    // Has to come before the check box is read: it reloads the setting from the database, so a
    // change made in the settings window counts in this same run.
    googleSyncAnzeigen();
    if (CheckGoogleSync->isChecked())
        googleSynchronisieren();
    zielerreichungAnzeigen();
    // Passed on with each refresh, so that a program left open past midnight does not keep
    // yesterday as today.
    MonthCalendar1->setzeHeute(kalvero::Clock::today());
    kalenderLaden();
    AdvPanel2->setCaption(
        u"Kalenderübersicht   zuletzt aktualisiert: "_s + kalvero::Clock::now().toString(zeitformat));
    // Last, because it may return before the mails are counted. On each of its paths
    // emailsGezaehlt has to follow, or m_laeuft would stay set and no further refresh would start.
    kalkemails();
}

void TDashboard::zaehlerSchreiben()
{
    // The order has to match zaehlertexte and the numbers in m_hinweise, since all three are read
    // with the same index. It differs from the order of the labels on screen.
    const std::array<QLabel *, hinweisAnzahl> labels { lblAnzahlWiedervorlagen, lblAnzahlAufgaben,
        lblAnzahlKursziel, lblAnzahlStopLoss, lblAnzahlLaufzeitEnde, lblanzahltermine,
        lblEmailEingangUnbearbeitet, lblEmailEingangUngelesen };
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::optional<int> zahl = m_hinweise.zahlen()[i];
        // A count of zero is a result and shows as "0 fällige Aufgaben". A missing value shows as
        // "– fällige Aufgaben" with the tooltip that it is not available, so a failed count is not
        // mistaken for zero.
        labels[i]->setText((zahl ? QString::number(*zahl) : u"–"_s) + zaehlertexte()[i]);
        labels[i]->setToolTip(zahl ? QString() : nichtVerfuegbar);
    }
}

void TDashboard::googleSyncAnzeigen()
{
    if (!hauptverbindung())
        return;
    const QString art = u"Google-Einstellungen"_s;
    try {
        kalvero::db::QueryDataset &einstellungen = *DM2->queryGoogleSettings;
        // An open dataset still holds the rows of the last run; only a new query shows what has
        // changed since.
        if (einstellungen.active())
            einstellungen.requery();
        else
            einstellungen.open();
        // Without a settings row the synchronisation counts as switched off.
        CheckGoogleSync->setChecked(
            !einstellungen.isEmpty() && einstellungen.value(u"GoogleSync"_s).toBool());
        m_protokoll.erfolg(art);
    } catch (const std::exception &fehler) {
        // With the box cleared, actAktualisierenExecute also skips the synchronisation in this
        // run.
        CheckGoogleSync->setChecked(false);
        m_protokoll.fehler(art, fehlerUrsache(fehler));
    }
}

void TDashboard::googleSynchronisieren()
{
    const auto synchronisieren = fensterregister().ablauf(u"GoogleSyncCalendaritems"_s);
    if (!synchronisieren)
        return;
    const QString art = u"Google-Synchronisation"_s;
    if (Form1)
        Form1->setStatusPanel(5, u"Synchronisation Google gestartet"_s);
    try {
        synchronisieren();
        m_protokoll.erfolg(art);
        if (Form1)
            Form1->setStatusPanel(5, u"Synchronisation Google abgeschlossen"_s);
    } catch (const std::exception &fehler) {
        // The refresh runs every five minutes: the failure goes to the status bar and once to
        // the log, not into a message box each time.
        const QString text = QString::fromUtf8(fehler.what());
        m_protokoll.fehler(art, text);
        if (Form1)
            Form1->setStatusPanel(5, u"Synchronisation Google fehlgeschlagen: "_s + text);
    }
}

void TDashboard::zielerreichungAnzeigen()
{
    // Without GF the setting cannot be read and the whole goal display stays hidden.
    const bool smileys = GF && GF->einstellungsini().lesen(einstellung::smiley());
    for (QToolButton *knopf : { AdvGlowButton40, AdvGlowButton45, AdvGlowButton46 })
        knopf->setVisible(smileys);
    labelZEUmsatz->setVisible(smileys);
    LabelZEProvision->setVisible(smileys);
    LabelZEBewertung->setVisible(smileys && m_bewertungGeplant);
}

void TDashboard::zielerreichungSetzen(
    const std::array<Zielfigur, 3> &figuren, bool bewertungGeplant, const QString &titel)
{
    const std::array<QLabel *, 3> labels { labelZEUmsatz, LabelZEProvision, LabelZEBewertung };
    const std::array<QToolButton *, 3> knoepfe { AdvGlowButton40, AdvGlowButton45, AdvGlowButton46 };
    for (std::size_t i = 0; i < figuren.size(); ++i) {
        labels[i]->setText(figuren[i].text);
        // A picture number outside the range would read past the colours in smiley: -1 becomes 0
        // and 7 becomes 3.
        m_smileys[i] = std::clamp(figuren[i].bild, 0, 3);
        knoepfe[i]->setIcon(smiley(m_smileys[i]));
        knoepfe[i]->setIconSize(QSize(32, 32));
    }
    // Stored before zielerreichungAnzeigen, which decides by it whether the third label is shown.
    m_bewertungGeplant = bewertungGeplant;
    AdvPanel4->setCaption(titel);
    zielerreichungAnzeigen();
}

void TDashboard::kalenderLaden()
{
    kalvero::db::Connection *verbindung = hauptverbindung();
    if (!verbindung)
        return;
    const QString art = u"Kalenderübersicht"_s;
    const QDate erster = MonthCalendar1->ersterTag();
    const QDate nachLetztem = MonthCalendar1->nachLetztemTag();
    try {
        // These defaults hold when sysdat has no row: open follow-ups are shown, activities are
        // not.
        bool wiedervorlagenAusblenden = false;
        bool aktivitaetenZeigen = false;
        QSqlQuery einstellungen
            = verbindung->exec(u"SELECT AnzeigeWiedervorlagen, AktivitaetenKalender FROM sysdat"_s);
        if (einstellungen.next()) {
            wiedervorlagenAusblenden = einstellungen.value(0).toBool();
            aktivitaetenZeigen = einstellungen.value(1).toBool();
        }
        // Kept for betreffe, so that a tooltip lists the same kinds of entry that set the mark.
        m_terminarten = terminarten(wiedervorlagenAusblenden, aktivitaetenZeigen);
        // The marks need the days only: one row per first and last day keeps the result
        // small however busy the calendar is; the subjects are read when a tooltip asks.
        kalvero::db::QueryDataset &termine = *DM2->queryterminehauptform;
        termine.close();
        // The first text is for the file database, where dates are strings and substr cuts out the
        // day; the second is for the server, which casts to a date. Both must return the same
        // columns, because the loop below reads either result. An entry without an end counts as
        // ending on the day it begins.
        termine.setSql(
            u"SELECT substr(Beginn, 1, 10) AS Tag, substr(COALESCE(Ende, Beginn), 1, 10) AS Bis, "
            "COUNT(*) AS Anzahl FROM TermineNeu WHERE %1 AND Beginn >= :von AND Beginn < :bis "
            "GROUP BY substr(Beginn, 1, 10), substr(COALESCE(Ende, Beginn), 1, 10)"_s.arg(m_terminarten),
            u"SELECT CAST(Beginn AS date) AS Tag, CAST(COALESCE(Ende, Beginn) AS date) AS Bis, COUNT(*) AS "
            u"Anzahl "
            "FROM TermineNeu WHERE %1 AND Beginn >= :von AND Beginn < :bis "
            "GROUP BY CAST(Beginn AS date), CAST(COALESCE(Ende, Beginn) AS date)"_s.arg(m_terminarten));
        // The range includes its start and excludes its end: if nachLetztem is 1 April, an entry
        // on 31 March at 23:30 is still found and one at midnight on 1 April is not.
        termine.setParam(u"von"_s, erster.startOfDay());
        termine.setParam(u"bis"_s, nachLetztem.startOfDay());
        termine.open();
        QSet<QDate> tage;
        for (termine.first(); !termine.eof(); termine.next()) {
            const QDate beginn = tagAus(termine.value(u"Tag"_s));
            QDate ende = tagAus(termine.value(u"Bis"_s));
            // An unreadable end, or one before the beginning, would leave the loop below without a
            // pass; the entry then marks its first day.
            if (!ende.isValid() || ende < beginn)
                ende = beginn;
            // An entry from 30 March to 3 April with nachLetztem on 1 April marks the 30th and the
            // 31st. The set absorbs days that several entries share.
            for (QDate tag = beginn; tag <= ende && tag < nachLetztem; tag = tag.addDays(1))
                tage.insert(tag);
        }
        MonthCalendar1->setzeTermintage(tage);
        m_protokoll.erfolg(art);
    } catch (const std::exception &fehler) {
        // Clearing the marks keeps those of an earlier month or an older state from standing in
        // the calendar as if they were current.
        MonthCalendar1->setzeTermintage({});
        m_protokoll.fehler(art, fehlerUrsache(fehler));
    }
}

QStringList TDashboard::betreffe(const QDate &tag)
{
    kalvero::db::Connection *verbindung = hauptverbindung();
    // m_terminarten is empty until kalenderLaden has read the settings once; without it the
    // condition in the query would be incomplete.
    if (!verbindung || m_terminarten.isEmpty())
        return {};
    QStringList ergebnis;
    // An entry belongs to the day when it begins before the next midnight and ends no earlier than
    // the day's start: one from 30 March 10:00 to 1 April 09:00 is listed on 31 March too. On a
    // failure the subjects read so far are returned.
    try {
        // From the first shown day on, as the marks were read.
        QSqlQuery termine = verbindung->exec(
            u"SELECT Betreff FROM TermineNeu WHERE %1 AND Beginn >= :von AND Beginn < :morgen "
            "AND COALESCE(Ende, Beginn) >= :tag ORDER BY Beginn"_s.arg(m_terminarten),
            { { u"von"_s, MonthCalendar1->ersterTag().startOfDay() },
                { u"morgen"_s, tag.addDays(1).startOfDay() }, { u"tag"_s, tag.startOfDay() } });
        while (termine.next())
            ergebnis << termine.value(0).toString();
    } catch (const std::exception &fehler) {
        m_protokoll.fehler(u"Kalenderübersicht"_s, fehlerUrsache(fehler));
    }
    return ergebnis;
}

void TDashboard::kalkemails()
{
    kalvero::db::Connection *verbindung = hauptverbindung();
    if (!CheckEmails->isChecked() || !verbindung || !seams().internetPruefenOhneWarten) {
        // Even without a check the refresh has to be completed, so a count of 0 is reported
        // instead of simply returning.
        emailsGezaehlt(0);
        return;
    }
    // The check waits for the network; the window goes on meanwhile.
    seams().internetPruefenOhneWarten(this, [this](bool online) {
        // Fetched anew, because the connection seen before the wait may no longer exist when the
        // answer arrives.
        kalvero::db::Connection *verbindung = hauptverbindung();
        if (!online || !verbindung) {
            emailsGezaehlt(0);
            return;
        }
        // The result comes back through the signal fertig, which the constructor has connected to
        // emailsGezaehlt.
        m_pop3.starten(pop3KontenLesen(*verbindung));
    });
}

void TDashboard::emailsGezaehlt(int anzahl)
{
    m_anzahlEmails = anzahl;
    lblAnzahlEmails->setText(QString::number(anzahl) + emailText);
    // Starts the pause to the next refresh, whichever way the count ended.
    VrTimer1->start();
    const QDateTime letzte = m_hinweise.letzteZaehlung();
    // The duration runs from the start of actAktualisierenExecute and so includes the wait for the
    // network and the mail servers. The time shown is that of the last count in m_hinweise, or a
    // dash if there has been none.
    AdvPanel10->setCaption(u"Hinweise   zuletzt aktualisiert: %1 (Dauer: %2)"_s.arg(
        letzte.isValid() ? letzte.toString(zeitformat) : u"–"_s, dauerText(m_dauer.elapsed())));
    // Released before the signal, so that a receiver of aktualisiert may start a new refresh at
    // once.
    m_laeuft = false;
    emit aktualisiert();
}
