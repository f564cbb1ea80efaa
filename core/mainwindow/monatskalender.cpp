/*
 * Draws six weeks as a fixed grid of 42 day buttons that are reused for whichever month is shown.
 * The shown year and month, today's date and the set of marked days are the whole state; a change
 * to one of them ends in neuZeichnen, which derives texts and marks from ersterTag. When the month
 * changes, the old marks are dropped and monatGewechselt is emitted, upon which the owner can ask
 * for the new range and call setzeTermintage.
 */
#include "core/mainwindow/monatskalender.h"

#include "platform/app/clock.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QToolButton *navigationsKnopf(const QString &text, const QString &hinweis)
{
    auto *knopf = new QToolButton;
    knopf->setText(text);
    knopf->setToolTip(hinweis);
    knopf->setAutoRaise(true);
    return knopf;
}

// Marks are dynamic properties, so the look stays in one style sheet.
const QString tagesstil
    = u"QToolButton { border: 2px solid transparent; border-radius: 13px; min-width: 26px; "
      "min-height: 26px; }"
      "QToolButton[markiert=\"true\"] { border-color: #2a6fb0; }"
      "QToolButton[heute=\"true\"] { font-weight: bold; background: #ffe9a8; }"
      "QToolButton[fremd=\"true\"] { color: #9a9a9a; }"_s;

// A style sheet selector on a dynamic property is not evaluated again when the property changes,
// so the button has to be unpolished and polished. Unchanged values return early, which spares
// that work on most redraws; a property never set reads as false.
void eigenschaft(QToolButton *knopf, const char *name, bool wert)
{
    if (knopf->property(name).toBool() == wert)
        return;
    knopf->setProperty(name, wert);
    knopf->style()->unpolish(knopf);
    knopf->style()->polish(knopf);
}

} // namespace

TMonatskalender::TMonatskalender(QWidget *parent)
    : QWidget(parent)
    , m_titel(new QLabel)
    , m_heuteKnopf(new QToolButton)
{
    setObjectName(u"MonthCalendar1"_s);
    auto *spalte = new QVBoxLayout(this);

    auto *kopf = new QHBoxLayout;
    QToolButton *jahrZurueck = navigationsKnopf(u"«"_s, u"vorheriges Jahr"_s);
    QToolButton *monatZurueck = navigationsKnopf(u"‹"_s, u"vorheriger Monat"_s);
    QToolButton *monatVor = navigationsKnopf(u"›"_s, u"nächster Monat"_s);
    QToolButton *jahrVor = navigationsKnopf(u"»"_s, u"nächstes Jahr"_s);
    m_titel->setAlignment(Qt::AlignCenter);
    m_titel->setStyleSheet(u"font-weight: bold;"_s);
    kopf->addWidget(jahrZurueck);
    kopf->addWidget(monatZurueck);
    kopf->addWidget(m_titel, 1);
    kopf->addWidget(monatVor);
    kopf->addWidget(jahrVor);
    spalte->addLayout(kopf);
    connect(jahrZurueck, &QToolButton::clicked, this, [this] { blaettern(-12); });
    connect(monatZurueck, &QToolButton::clicked, this, [this] { blaettern(-1); });
    connect(monatVor, &QToolButton::clicked, this, [this] { blaettern(1); });
    connect(jahrVor, &QToolButton::clicked, this, [this] { blaettern(12); });

    auto *gitter = new QGridLayout;
    gitter->setSpacing(2);
    auto *kw = new QLabel(u"KW"_s);
    kw->setAlignment(Qt::AlignCenter);
    kw->setStyleSheet(u"color: #6a6a6a;"_s);
    gitter->addWidget(kw, 0, 0);
    for (int wochentag = 1; wochentag <= 7; ++wochentag) {
        auto *name = new QLabel(tagesname(wochentag));
        name->setAlignment(Qt::AlignCenter);
        gitter->addWidget(name, 0, wochentag);
    }
    // Six rows suffice for any month: 31 days starting on a Sunday need 6 + 31 = 37 of the 42
    // cells.
    for (int woche = 0; woche < wochen; ++woche) {
        auto *nummer = new QLabel;
        nummer->setAlignment(Qt::AlignCenter);
        nummer->setStyleSheet(u"color: #6a6a6a;"_s);
        gitter->addWidget(nummer, woche + 1, 0);
        m_kw[static_cast<std::size_t>(woche)] = nummer;
        for (int wochentag = 0; wochentag < 7; ++wochentag) {
            auto *knopf = new QToolButton;
            knopf->setStyleSheet(tagesstil);
            knopf->setAutoRaise(true);
            // Cells count row by row from the first Monday: row 2, weekday 3 (Thursday) is 2 * 7 +
            // 3 = 17.
            const auto index = static_cast<std::size_t>(woche * 7 + wochentag);
            knopf->installEventFilter(this);
            // Captures the cell and not a date, since the button stands for another day after
            // browsing; the date is worked out at the click.
            connect(knopf, &QToolButton::clicked, this,
                [this, index] { emit tagGewaehlt(ersterTag().addDays(static_cast<qint64>(index))); });
            gitter->addWidget(knopf, woche + 1, wochentag + 1);
            m_tage[index] = knopf;
        }
    }
    spalte->addLayout(gitter);

    m_heuteKnopf->setAutoRaise(true);
    m_heuteKnopf->setObjectName(u"heuteKnopf"_s);
    connect(
        m_heuteKnopf, &QToolButton::clicked, this, [this] { setzeMonat(m_heute.year(), m_heute.month()); });
    spalte->addWidget(m_heuteKnopf, 0, Qt::AlignHCenter);
    spalte->addStretch(1);

    // Today has to be set before the first drawing, which compares each day with it. The signal of
    // this first setzeMonat comes before an owner can connect, so the owner has to supply the
    // first marks unasked.
    m_heute = kalvero::Clock::today();
    m_heuteKnopf->setText(heuteText(m_heute));
    setzeMonat(m_heute.year(), m_heute.month());
}

QString TMonatskalender::monatsname(int monat)
{
    static const std::array<QString, 12> namen { u"Januar"_s, u"Februar"_s, u"März"_s, u"April"_s, u"Mai"_s,
        u"Juni"_s, u"Juli"_s, u"August"_s, u"September"_s, u"Oktober"_s, u"November"_s, u"Dezember"_s };
    // Expects 1 to 12; at() throws std::out_of_range for anything else.
    return namen.at(static_cast<std::size_t>(monat - 1));
}

QString TMonatskalender::tagesname(int wochentag)
{
    static const std::array<QString, 7> namen { u"Mo"_s, u"Di"_s, u"Mi"_s, u"Do"_s, u"Fr"_s, u"Sa"_s,
        u"So"_s };
    return namen.at(static_cast<std::size_t>(wochentag - 1));
}

QString TMonatskalender::heuteText(const QDate &heute)
{
    return u"Heute: %1 %2"_s.arg(tagesname(heute.dayOfWeek()), heute.toString(u"dd.MM.yyyy"_s));
}

void TMonatskalender::setzeHeute(const QDate &heute)
{
    m_heute = heute;
    m_heuteKnopf->setText(heuteText(heute));
    neuZeichnen();
}

void TMonatskalender::setzeMonat(int jahr, int monat)
{
    // Setting the month already shown keeps its marks and sends no signal. On a change the marks
    // go before the redraw, as they belong to the old weeks, and the signal comes last, so a
    // receiver already gets the new range from ersterTag and nachLetztemTag.
    const bool anders = jahr != m_jahr || monat != m_monat;
    m_jahr = jahr;
    m_monat = monat;
    if (anders)
        m_termintage.clear();
    neuZeichnen();
    if (anders)
        emit monatGewechselt();
}

void TMonatskalender::blaettern(int monate)
{
    // Counting from the first of the month avoids any clipping of the day, and the year carries
    // over: January 2024 with -1 gives December 2023.
    const QDate ziel = QDate(m_jahr, m_monat, 1).addMonths(monate);
    setzeMonat(ziel.year(), ziel.month());
}

QDate TMonatskalender::ersterTag() const
{
    const QDate erster(m_jahr, m_monat, 1);
    // Goes back to the Monday on or before the first. 1 March 2024 is a Friday (5), so 1 - 5 = -4
    // days leads to 26 February; a month starting on a Monday moves by 0.
    return erster.addDays(1 - erster.dayOfWeek());
}

QDate TMonatskalender::nachLetztemTag() const
{
    // An exclusive end: for March 2024 it is 8 April, while the last day shown is 7 April.
    return ersterTag().addDays(wochen * 7);
}

void TMonatskalender::setzeTermintage(const QSet<QDate> &tage)
{
    m_termintage = tage;
    neuZeichnen();
}

bool TMonatskalender::markiert(const QDate &tag) const
{
    return m_termintage.contains(tag);
}

void TMonatskalender::setzeBetreffquelle(Betreffquelle quelle)
{
    m_betreffquelle = std::move(quelle);
}

QString TMonatskalender::tagesHinweis(const QDate &tag) const
{
    if (!markiert(tag) || !m_betreffquelle)
        return {};
    return m_betreffquelle(tag).join(QLatin1Char('\n'));
}

bool TMonatskalender::eventFilter(QObject *objekt, QEvent *ereignis)
{
    // Tooltips are answered here because their text is fetched on demand. The position of the
    // button in m_tage gives the day; an empty text hides a tip still open from another day, and
    // returning true keeps the button from handling the event itself.
    if (ereignis->type() == QEvent::ToolTip) {
        auto *knopf = static_cast<QToolButton *>(objekt);
        const auto stelle = std::find(m_tage.cbegin(), m_tage.cend(), knopf);
        if (stelle != m_tage.cend()) {
            const QString text = tagesHinweis(ersterTag().addDays(std::distance(m_tage.cbegin(), stelle)));
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(static_cast<QHelpEvent *>(ereignis)->globalPos(), text, knopf);
            return true;
        }
    }
    return QWidget::eventFilter(objekt, ereignis);
}

QToolButton *TMonatskalender::tagKnopf(const QDate &tag) const
{
    // For March 2024 the fifth lies 8 days after 26 February and so is cell 8. The returned button
    // shows another day once the month changes.
    const qint64 index = ersterTag().daysTo(tag);
    if (index < 0 || index >= wochen * 7)
        return nullptr;
    return m_tage.at(static_cast<std::size_t>(index));
}

void TMonatskalender::neuZeichnen()
{
    m_titel->setText(u"%1 %2"_s.arg(monatsname(m_monat)).arg(m_jahr));
    const QDate erster = ersterTag();
    // Each row starts on a Monday, as ISO weeks do, so the number of its first day holds for the
    // whole row.
    for (int woche = 0; woche < wochen; ++woche)
        m_kw[static_cast<std::size_t>(woche)]->setText(
            QString::number(erster.addDays(woche * 7).weekNumber()));
    for (std::size_t i = 0; i < m_tage.size(); ++i) {
        const QDate tag = erster.addDays(static_cast<qint64>(i));
        QToolButton *knopf = m_tage[i];
        knopf->setText(QString::number(tag.day()));
        eigenschaft(knopf, "markiert", markiert(tag));
        eigenschaft(knopf, "heute", tag == m_heute);
        // Comparing the month alone is enough, since 42 days cannot reach the same month of
        // another year.
        eigenschaft(knopf, "fremd", tag.month() != m_monat);
    }
}
