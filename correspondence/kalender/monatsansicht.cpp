/*
 * Draws a month as a grid of six weeks and turns mouse clicks on it into signals for days and
 * entries. The chosen day and the entries live in TMonatsansicht; the inner sheet reads them
 * through a reference and works out the grid anew from the chosen day each time. Painting, hit
 * testing and printing share the same cell geometry, so they agree on where a day lies. The view
 * does not fetch entries itself: its owner reacts to monatGewechselt and hands in the new list.
 */
#include "correspondence/kalender/monatsansicht.h"

#include "correspondence/einzelterminregeln.h"
#include "correspondence/kalender/terminauswahl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int monatKopfzeile = 20;
constexpr int monatEintragszeile = 15;

} // namespace

class TMonatsansicht::Blatt : public QWidget
{
public:
    explicit Blatt(TMonatsansicht &ansicht)
        : QWidget(&ansicht)
        , m_ansicht(ansicht)
    {
        setMinimumSize(420, 300);
    }

    QDate beginn() const
    {
        return monatsblattBeginn(m_ansicht.m_tag);
    }

    // Takes the area as a parameter so that screen and paper use the same division. On a sheet of
    // 420 × 300, cells are 60 wide and 280 / 6 = 46.7 high; index 9 is column 2 of row 1, at left
    // 120 and top 66.7.
    QRectF zelleIn(const QRectF &flaeche, int index) const
    {
        const double b = flaeche.width() / 7;
        const double h = (flaeche.height() - monatKopfzeile) / 6;
        return { flaeche.left() + (index % 7) * b, flaeche.top() + monatKopfzeile + (index / 7) * h, b, h };
    }

    // Gives -1 on the weekday line and outside the grid. QRectF counts its edges as inside, so a
    // point on a shared edge goes to the cell with the lower index.
    int indexBei(const QPointF &p) const
    {
        for (int i = 0; i < monatsblattTage; ++i)
            if (zelleIn(rect(), i).contains(p))
                return i;
        return -1;
    }

    QString uidBei(const QPointF &p) const
    {
        const int i = indexBei(p);
        if (i < 0)
            return {};
        const QRectF z = zelleIn(rect(), i);
        const int zeile = int((p.y() - z.top() - monatEintragszeile) / monatEintragszeile);
        const QList<int> liste = eintraegeAm(beginn().addDays(i));
        return zeile >= 0 && zeile < liste.size() ? m_ansicht.m_eintraege[liste[zeile]].uid : QString();
    }

    // Returns positions in m_eintraege, in the order of that list, which also fixes the order of
    // the lines in a cell. An appointment over several days appears on its first day alone.
    QList<int> eintraegeAm(const QDate &tag) const
    {
        QList<int> liste;
        for (int i = 0; i < m_ansicht.m_eintraege.size(); ++i)
            if (m_ansicht.m_eintraege[i].beginn.date() == tag)
                liste << i;
        return liste;
    }

    void malen(QPainter &p, const QRectF &flaeche)
    {
        const QLocale deutsch(QLocale::German);
        p.fillRect(flaeche, Qt::white);
        for (int w = 0; w < 7; ++w) {
            const QRectF z = zelleIn(flaeche, w);
            p.setPen(Qt::black);
            p.drawText(QRectF(z.left(), flaeche.top(), z.width(), monatKopfzeile), Qt::AlignCenter,
                deutsch.dayName(w + 1, QLocale::ShortFormat));
        }
        const QDate start = beginn();
        for (int i = 0; i < monatsblattTage; ++i) {
            const QDate tag = start.addDays(i);
            const QRectF z = zelleIn(flaeche, i);
            const bool imMonat = tag.month() == m_ansicht.m_tag.month();
            p.fillRect(z,
                tag == m_ansicht.m_tag ? QColor(0xC6, 0xDB, 0xF5)
                    : imMonat          ? QColor(Qt::white)
                                       : QColor(0xF0, 0xF0, 0xF0));
            p.setPen(QColor(0xA0, 0xA0, 0xA0));
            p.drawRect(z);
            p.setPen(imMonat ? Qt::black : Qt::gray);
            p.drawText(z.adjusted(3, 1, -3, 0), Qt::AlignRight | Qt::AlignTop, QString::number(tag.day()));
            double y = z.top() + monatEintragszeile;
            for (int index : eintraegeAm(tag)) {
                // Entries that no longer fit are left out without a mark. A cell 60 high has room
                // for three, at offsets 15, 30 and 45.
                if (y + monatEintragszeile > z.bottom())
                    break;
                const Planereintrag &e = m_ansicht.m_eintraege[index];
                const QRectF zeile(z.left() + 2, y, z.width() - 4, monatEintragszeile - 1);
                // Colour 0 means no colour here and is drawn white, not black. Dark backgrounds,
                // with a lightness below 110 of 255, get white text.
                const QColor grund = e.farbe == 0 ? QColor(Qt::white) : farbeAusWindows(e.farbe);
                p.fillRect(zeile, grund);
                p.setPen(grund.lightness() < 110 ? Qt::white : Qt::black);
                const QString text
                    = e.ganztaegig ? e.betreff : e.beginn.toString(u"hh:mm"_s) + u' ' + e.betreff;
                p.drawText(zeile.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    p.fontMetrics().elidedText(text, Qt::ElideRight, int(zeile.width()) - 4));
                y += monatEintragszeile;
            }
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        malen(p, rect());
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const int i = indexBei(event->position());
        if (i < 0)
            return;
        // The date must be worked out before m_tag changes, because beginn() depends on m_tag. The
        // signal comes last, so a receiver already finds the new day in gewaehlterTag().
        const QDate tag = beginn().addDays(i);
        m_ansicht.m_tag = tag;
        update();
        emit m_ansicht.tagGeklickt(tag);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // An entry takes precedence over its day, so one double click sends one of the two
        // signals. Qt delivers the first press separately, so tagGeklickt has gone out before.
        const QString uid = uidBei(event->position());
        if (!uid.isEmpty()) {
            emit m_ansicht.eintragDoppelklick(uid);
            return;
        }
        const int i = indexBei(event->position());
        if (i >= 0)
            emit m_ansicht.tagDoppelklick(beginn().addDays(i));
    }

private:
    TMonatsansicht &m_ansicht;
};

TMonatsansicht::TMonatsansicht(QWidget *parent)
    : QWidget(parent)
    , m_tag(QDate(2000, 1, 1))
    , m_titel(new QLabel(this))
    , m_blatt(new Blatt(*this))
{
    setObjectName(u"monthView"_s);
    m_blatt->setObjectName(u"monthSheet"_s);
    auto *zurueck = new QToolButton(this);
    zurueck->setObjectName(u"btnVorherigerMonat"_s);
    zurueck->setArrowType(Qt::LeftArrow);
    zurueck->setToolTip(u"Vorheriger Monat"_s);
    auto *vor = new QToolButton(this);
    vor->setObjectName(u"btnNaechsterMonat"_s);
    vor->setArrowType(Qt::RightArrow);
    vor->setToolTip(u"Nächster Monat"_s);
    m_titel->setAlignment(Qt::AlignCenter);
    auto *kopf = new QHBoxLayout;
    kopf->addWidget(zurueck);
    kopf->addWidget(m_titel, 1);
    kopf->addWidget(vor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(kopf);
    layout->addWidget(m_blatt, 1);
    // addMonths shortens the day where needed, so 31 January goes to the last day of February. The
    // old entries stay in place until the receiver of the signal calls setzeEintraege.
    const auto wechseln = [this](int monate) {
        setzeMonat(m_tag.addMonths(monate));
        emit monatGewechselt(m_tag);
    };
    connect(zurueck, &QToolButton::clicked, this, [wechseln] { wechseln(-1); });
    connect(vor, &QToolButton::clicked, this, [wechseln] { wechseln(1); });
}

void TMonatsansicht::setzeMonat(const QDate &tagImMonat)
{
    // The given day also becomes the selected one, since month and selection share this field.
    m_tag = tagImMonat;
    m_titel->setText(QLocale(QLocale::German).toString(tagImMonat, u"MMMM yyyy"_s));
    m_blatt->update();
}

void TMonatsansicht::setzeEintraege(const QList<Planereintrag> &eintraege)
{
    m_eintraege = eintraege;
    m_blatt->update();
}

QRect TMonatsansicht::zelle(const QDate &tag) const
{
    // The day must lie on the sheet, as the index is not checked.
    return m_blatt->zelleIn(m_blatt->rect(), int(m_blatt->beginn().daysTo(tag))).toRect();
}

QWidget *TMonatsansicht::blatt() const
{
    return m_blatt;
}

void TMonatsansicht::drucken(QPainter &maler, const QRect &seite)
{
    // The title comes from the label, so setzeMonat must have run before. Line heights stay the
    // same in painter units, so taller cells on the page hold more entries than on the screen.
    maler.save();
    maler.setPen(Qt::black);
    maler.drawText(QRect(seite.left(), seite.top(), seite.width(), 30), Qt::AlignCenter, m_titel->text());
    m_blatt->malen(maler, QRectF(seite.adjusted(0, 34, 0, 0)));
    maler.restore();
}
