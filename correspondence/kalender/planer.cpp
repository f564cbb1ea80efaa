/*
 * Draws one to seven day columns with two child widgets, a scrolling time grid and a fixed header
 * for all-day entries, and turns mouse input into signals. Both children read entries, raster and
 * chosen uid straight from TPlaner and work out their rectangles anew for painting and for hit
 * tests, so clicks match the picture. A drag changes only a preview inside the child; the release
 * reports the new span, and the stored entries stay as they are until setzeEintraege brings new
 * ones. Column width and row height come from neuLayouten, which has to run after a change of
 * view, entries or viewport size.
 */
#include "correspondence/kalender/planer.h"

#include "correspondence/einzelterminregeln.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Grid and header both start their first day at this x, which keeps the header days above their
// columns.
constexpr int planerZeitspalte = 48; // the hours at the left of the grid and the header's buttons
constexpr double planerMindestzeile = 14;
constexpr double planerKopfzeile = 22;
constexpr double planerGanztagszeile = 18;
constexpr double planerGriff = 5; // the lower edge that stretches an entry
// Manhattan distance in pixels below which a press stays a click: 1 across and 1 down does
// nothing, 2 across and 1 down starts the drag.
constexpr int planerZiehschwelle = 3;

// Where an entry of the time grid lies and where its small controls are.
struct PlanerTreffer
{
    // Index into m_eintraege, so a hit is usable only until that list is replaced.
    int eintrag;
    QRectF rahmen;
    // This and the link rectangle stay null when the control is not shown; a null rectangle
    // contains no point, so the press handler can test both without a check.
    QRectF loeschen;
    QRectF link;
};

// Lightness runs from 0 to 255. Dark blue (0, 0, 128) has 64 and gets white text, pure blue (0, 0,
// 255) has 127 and gets black.
QColor planerTextfarbe(const QColor &grund)
{
    return grund.lightness() < 110 ? Qt::white : Qt::black;
}

void planerEintragMalen(
    QPainter &p, const Planereintrag &e, const QRectF &r, const QString &text, bool gewaehlt)
{
    const QColor grund = farbeAusWindows(e.farbe);
    p.setPen(QPen(gewaehlt ? QColor(Qt::black) : grund.darker(140), gewaehlt ? 2 : 1));
    p.setBrush(grund);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // The stripe covers pixels 1 to 5 from the left and the text starts at 7, so they never touch.
    // Zero or a negative colour means no stripe.
    if (e.randfarbe > 0)
        p.fillRect(QRectF(r.left() + 1, r.top() + 1, 4, r.height() - 2), farbeAusWindows(e.randfarbe));
    p.setPen(planerTextfarbe(grund));
    double rechts = 3;
    if (e.alarm && !e.nurText) {
        // A small bell mark for an entry with a reminder.
        const QRectF glocke(r.right() - 10, r.top() + 3, 7, 7);
        p.setBrush(planerTextfarbe(grund));
        p.drawEllipse(glocke);
        // The bell begins 10 pixels before the right edge; a margin of 12 keeps the text clear of
        // it.
        rechts = 12;
    }
    p.drawText(r.adjusted(7, 1, -rechts, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

} // namespace

// ---- The time grid --------------------------------------------------------------------------------

class TPlaner::Flaeche : public QWidget
{
public:
    explicit Flaeche(TPlaner &planer)
        : QWidget(&planer)
        , m_planer(planer)
    {
        // Without tracking, moves arrive only while a button is held, and the resize cursor at an
        // entry's lower edge would not appear on hovering.
        setMouseTracking(true);
        // Qt no longer clears the background, so malen has to fill the whole widget before it
        // draws anything else.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QPointF imRaster(const QPointF &p) const
    {
        return { p.x() - planerZeitspalte, p.y() };
    }

    // Works day by day: first collects the pieces of the timed entries on that day, then lets
    // ueberlappungAnordnen share out the column, then builds the rectangles. An entry with pieces
    // on several days appears once for each, with the same index.
    std::vector<PlanerTreffer> treffer() const
    {
        const Planerraster &r = m_planer.m_raster;
        std::vector<PlanerTreffer> liste;
        for (int tag = 0; tag < r.tage; ++tag) {
            QList<int> indizes;
            QList<Tagesstueck> stuecke;
            for (int i = 0; i < m_planer.m_eintraege.size(); ++i) {
                const Planereintrag &e = m_planer.m_eintraege[i];
                if (e.ganztaegig)
                    continue;
                // Takes the preview of a running drag, so the dragged entry is arranged at its new
                // place and its neighbours make room at once.
                if (const auto s = tagesstueck(spanneVon(i), tag, r)) {
                    indizes << i;
                    stuecke << *s;
                }
            }
            // indizes, stuecke and lage are read with the same k, so their order must not be
            // changed separately.
            const QList<Spaltenlage> lage = ueberlappungAnordnen(stuecke);
            for (int k = 0; k < indizes.size(); ++k) {
                // The 6 pixels held back leave a strip of the column free for clicks on the cells.
                // With a column of 106 and two entries side by side each is 50 wide, and on the
                // first day the second starts at 48 + 1 + 50 = 99.
                const double breite = (r.spaltenbreite - 6) / lage[k].spalten;
                const double x = planerZeitspalte + tag * r.spaltenbreite + 1 + lage[k].spalte * breite;
                const double y = yAusMinuten(stuecke[k].vonMinute, r);
                // At least half a row high, so that a very short entry can still be seen and hit.
                const double h = std::max(yAusMinuten(stuecke[k].bisMinute, r) - y, r.zeilenhoehe / 2);
                const QRectF rahmen(x, y, breite, h);
                PlanerTreffer t { indizes[k], rahmen, {}, {} };
                if (m_planer.m_eintraege[indizes[k]].uid == m_planer.m_gewaehlt)
                    t.loeschen = QRectF(rahmen.right() - 14, rahmen.top() + 1, 13, 13);
                // At a height of 28 the delete box takes pixels 1 to 14 and the link box 14 to 27;
                // anything lower would make them overlap.
                if (kontaktlink(m_planer.m_eintraege[indizes[k]].link) && h >= 28)
                    t.link = QRectF(rahmen.right() - 14, rahmen.bottom() - 14, 13, 13);
                liste.push_back(t);
            }
        }
        return liste;
    }

    // Painting and hit tests get their times here, so during a drag they see the preview and
    // otherwise the stored times.
    Zeitspanne spanneVon(int index) const
    {
        if (m_ziehen && m_ziehen->eintrag == index)
            return m_ziehen->vorschau;
        const Planereintrag &e = m_planer.m_eintraege[index];
        return { e.beginn, e.ende };
    }

    // The result points into the given list, which the caller must keep alive while using it.
    const PlanerTreffer *trefferBei(const std::vector<PlanerTreffer> &liste, const QPointF &p) const
    {
        // The last drawn lies on top.
        for (auto it = liste.rbegin(); it != liste.rend(); ++it)
            if (it->rahmen.contains(p))
                return &*it;
        return nullptr;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        malen(p);
    }

public:
    // Kept apart from paintEvent because drucken calls it with a painter of its own. Later steps
    // cover earlier ones: active hours, selection, lines, entries.
    void malen(QPainter &p)
    {
        const Planerraster &r = m_planer.m_raster;
        p.fillRect(rect(), palette().window());
        const QRectF gitter(planerZeitspalte, 0, r.breite(), r.hoehe());
        p.fillRect(gitter, QColor(0xE8, 0xE8, 0xE8));
        const double aktivOben = yAusMinuten(m_planer.m_aktivVon * 60, r);
        // The last active hour counts in full: 8 to 17 highlights 8:00 to 18:00, minutes 480 to
        // 1080.
        const double aktivUnten = yAusMinuten((m_planer.m_aktivBis + 1) * 60, r);
        p.fillRect(QRectF(gitter.left(), aktivOben, gitter.width(), aktivUnten - aktivOben),
            QColor(0xFF, 0xFB, 0xE6));
        if (m_planer.m_auswahl.beginn.isValid()) {
            for (int tag = 0; tag < r.tage; ++tag) {
                if (const auto s = tagesstueck(m_planer.m_auswahl, tag, r)) {
                    const double y = yAusMinuten(s->vonMinute, r);
                    p.fillRect(QRectF(planerZeitspalte + tag * r.spaltenbreite, y, r.spaltenbreite,
                                   yAusMinuten(s->bisMinute, r) - y),
                        QColor(0xC6, 0xDB, 0xF5));
                }
            }
        }
        const int zeilen = 24 * 60 / r.rasterMinuten;
        // Runs one past the last row to draw the closing line, which gets no label. With 30
        // minutes there are 48 rows; row 3 is minute 90 and gets a light line, row 4 is minute 120
        // and gets a dark one with "02:00".
        for (int z = 0; z <= zeilen; ++z) {
            const double y = z * r.zeilenhoehe;
            const bool stunde = (z * r.rasterMinuten) % 60 == 0;
            p.setPen(stunde ? QColor(0xA0, 0xA0, 0xA0) : QColor(0xD0, 0xD0, 0xD0));
            p.drawLine(QPointF(gitter.left(), y), QPointF(gitter.right(), y));
            if (stunde && z < zeilen) {
                p.setPen(palette().color(QPalette::WindowText));
                p.drawText(
                    QRectF(0, y, planerZeitspalte - 4, r.zeilenhoehe * std::max(1, 60 / r.rasterMinuten)),
                    Qt::AlignRight | Qt::AlignTop,
                    u"%1:00"_s.arg(z * r.rasterMinuten / 60, 2, 10, QLatin1Char('0')));
            }
        }
        p.setPen(QColor(0x80, 0x80, 0x80));
        for (int tag = 0; tag <= r.tage; ++tag) {
            const double x = planerZeitspalte + tag * r.spaltenbreite;
            p.drawLine(QPointF(x, 0), QPointF(x, r.hoehe()));
        }
        // Switched on only after the lines, which are therefore drawn without smoothing.
        p.setRenderHint(QPainter::Antialiasing);
        for (const PlanerTreffer &t : treffer()) {
            const Planereintrag &e = m_planer.m_eintraege[t.eintrag];
            // A copy carries the preview times into the caption, so the text follows the drag
            // while the stored entry stays unchanged.
            Planereintrag gezeigt = e;
            const Zeitspanne s = spanneVon(t.eintrag);
            gezeigt.beginn = s.beginn;
            gezeigt.ende = s.ende;
            planerEintragMalen(p, gezeigt, t.rahmen, planerbeschriftung(gezeigt, m_planer.m_captionType),
                e.uid == m_planer.m_gewaehlt);
            if (!t.loeschen.isNull()) {
                p.setPen(Qt::black);
                p.setBrush(Qt::white);
                p.drawRect(t.loeschen);
                p.drawText(t.loeschen, Qt::AlignCenter, u"×"_s);
            }
            if (!t.link.isNull()) {
                p.setPen(Qt::blue);
                p.drawText(t.link, Qt::AlignCenter, u"→"_s);
            }
        }
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QPointF pos = event->position();
        const auto liste = treffer();
        if (const PlanerTreffer *t = trefferBei(liste, pos)) {
            const Planereintrag &e = m_planer.m_eintraege[t->eintrag];
            // The small controls lie inside the entry's frame, so they must be tested before the
            // press is taken as the start of a drag.
            if (t->loeschen.contains(pos)) {
                emit m_planer.eintragLoeschen(e.uid);
                return;
            }
            if (t->link.contains(pos)) {
                emit m_planer.linkGeklickt(e.link);
                return;
            }
            m_planer.waehleTermin(e.uid);
            const bool unterkante = pos.y() >= t->rahmen.bottom() - planerGriff;
            const Zeitspanne alt { e.beginn, e.ende };
            // Old span and preview start out equal, which makes a release without movement report
            // nothing.
            m_ziehen = Ziehen { t->eintrag, unterkante, imRaster(pos), alt, alt, false };
            return;
        }
        m_planer.waehleTermin({});
        m_auswahlStart = imRaster(pos);
        m_planer.setzeAuswahl(zellauswahl(m_auswahlStart, m_auswahlStart, m_planer.m_raster));
        m_waehlt = true;
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPointF pos = imRaster(event->position());
        if (m_ziehen) {
            // The threshold counts only until the drag has begun; after that the entry can also be
            // brought back to its exact starting place.
            if (!m_ziehen->begonnen && (pos - m_ziehen->druck).manhattanLength() < planerZiehschwelle)
                return;
            m_ziehen->begonnen = true;
            // Computed each time from the span at the press, not from the last preview, so
            // rounding cannot add up over many moves.
            m_ziehen->vorschau = m_ziehen->groesse
                ? groesseGeaendert(m_ziehen->alt, pos.y(), m_planer.m_raster)
                : verschoben(m_ziehen->alt, m_ziehen->druck, pos, m_planer.m_raster);
            update();
            return;
        }
        if (m_waehlt) {
            m_planer.setzeAuswahl(zellauswahl(m_auswahlStart, pos, m_planer.m_raster));
            return;
        }
        const auto liste = treffer();
        const PlanerTreffer *t = trefferBei(liste, event->position());
        setCursor(t && event->position().y() >= t->rahmen.bottom() - planerGriff ? Qt::SizeVerCursor
                                                                                 : Qt::ArrowCursor);
    }

    void mouseReleaseEvent(QMouseEvent *) override
    {
        m_waehlt = false;
        if (!m_ziehen)
            return;
        const Ziehen z = *m_ziehen;
        // Cleared before the signal goes out: a receiver may replace the entries at once, and a
        // kept index would then refer to the old list.
        m_ziehen.reset();
        update();
        if (z.begonnen && !(z.vorschau == z.alt))
            emit m_planer.eintragVerschoben(m_planer.m_eintraege[z.eintrag].uid, z.vorschau);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // The release that follows a double click must not report a move, and the hit test below
        // should use the stored times.
        m_ziehen.reset();
        const auto liste = treffer();
        if (const PlanerTreffer *t = trefferBei(liste, event->position())) {
            emit m_planer.eintragDoppelklick(m_planer.m_eintraege[t->eintrag].uid);
            return;
        }
        const QDateTime zelle = zellbeginn(imRaster(event->position()), m_planer.m_raster);
        const Zeitspanne &a = m_planer.m_auswahl;
        if (!(a.beginn.isValid() && zelle >= a.beginn && zelle < a.ende))
            m_planer.setzeAuswahl({ zelle, zelle.addSecs(60 * m_planer.m_raster.rasterMinuten) });
        emit m_planer.zelleDoppelklick(m_planer.m_auswahl);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const auto liste = treffer();
        if (const PlanerTreffer *t = trefferBei(liste, event->pos())) {
            m_planer.waehleTermin(m_planer.m_eintraege[t->eintrag].uid);
            emit m_planer.eintragMenue(m_planer.m_gewaehlt, event->globalPos());
            return;
        }
        const QDateTime zelle = zellbeginn(imRaster(event->pos()), m_planer.m_raster);
        const Zeitspanne &a = m_planer.m_auswahl;
        // A right press does not touch the selection in mousePressEvent, so a selection of several
        // cells survives when the click lies inside it. The end is exclusive: with 9:00 to 11:00
        // selected, the cell at 10:30 keeps it and the cell at 11:00 replaces it.
        if (!(a.beginn.isValid() && zelle >= a.beginn && zelle < a.ende))
            m_planer.setzeAuswahl({ zelle, zelle.addSecs(60 * m_planer.m_raster.rasterMinuten) });
        emit m_planer.rasterMenue(event->globalPos());
    }

private:
    struct Ziehen
    {
        int eintrag;
        // True stretches the entry at its lower edge, false moves it as a whole.
        bool groesse;
        // In raster coordinates, with the hour column already taken off.
        QPointF druck;
        Zeitspanne alt;
        Zeitspanne vorschau;
        bool begonnen;
    };

    TPlaner &m_planer;
    std::optional<Ziehen> m_ziehen;
    // Meaningful only while m_waehlt is set.
    QPointF m_auswahlStart;
    bool m_waehlt = false;
};

// ---- The day header with the all-day entries --------------------------------------------------

class TPlaner::Kopf : public QWidget
{
public:
    explicit Kopf(TPlaner &planer)
        : QWidget(&planer)
        , m_planer(planer)
    { }

    struct Balken
    {
        int eintrag;
        QRectF rahmen;
    };

    // Gives each all-day entry, in list order, the first lane that is free from its first visible
    // day on. Bars on columns 0 to 2, 1 and 3 to 4 get lanes 0, 1 and 0, because lane 0 is taken
    // only up to column 2.
    std::vector<Balken> balken() const
    {
        const Planerraster &r = m_planer.m_raster;
        std::vector<Balken> liste;
        QList<int> bahnEnde; // per lane: the last day column it is taken to
        for (int i = 0; i < m_planer.m_eintraege.size(); ++i) {
            const Planereintrag &e = m_planer.m_eintraege[i];
            if (!e.ganztaegig)
                continue;
            const Zeitspanne s = m_verschoben && m_verschoben->first == i ? m_verschoben->second
                                                                          : Zeitspanne { e.beginn, e.ende };
            // An end at midnight of a later day is exclusive: 3 May 0:00 to 5 May 0:00 covers the
            // 3rd and 4th. With any other end its own day counts, and an end before the beginning
            // leaves just the first day.
            const QDate letzter
                = s.ende.isValid() && s.ende.date() > s.beginn.date() && s.ende.time() == QTime(0, 0)
                ? s.ende.date().addDays(-1)
                : std::max(s.beginn.date(), s.ende.date());
            const int von = int(r.ersterTag.daysTo(s.beginn.date()));
            const int bis = int(r.ersterTag.daysTo(letzter));
            if (bis < 0 || von >= r.tage)
                continue;
            // Cut to the shown days: a bar from column -2 to 1 is drawn over columns 0 and 1.
            const int a = std::max(von, 0);
            const int b = std::min(bis, r.tage - 1);
            int bahn = 0;
            while (bahn < bahnEnde.size() && bahnEnde[bahn] >= a)
                ++bahn;
            if (bahn == bahnEnde.size())
                bahnEnde.append(b);
            else
                bahnEnde[bahn] = b;
            liste.push_back({ i,
                QRectF(planerZeitspalte + a * r.spaltenbreite + 1,
                    planerKopfzeile + bahn * planerGanztagszeile, (b - a + 1) * r.spaltenbreite - 2,
                    planerGanztagszeile - 2) });
        }
        return liste;
    }

    // One lane stays free below the lowest bar, so there is room to click on a day itself. Without
    // bars this gives 22 + 18 = 40, with one lane 58.
    int sollHoehe() const
    {
        double unten = planerKopfzeile;
        for (const Balken &b : balken())
            unten = std::max(unten, b.rahmen.bottom() + 2);
        return int(unten + planerGanztagszeile);
    }

    const Balken *balkenBei(const std::vector<Balken> &liste, const QPointF &p) const
    {
        for (const Balken &b : liste)
            if (b.rahmen.contains(p))
                return &b;
        return nullptr;
    }

    void malen(QPainter &p)
    {
        const Planerraster &r = m_planer.m_raster;
        p.fillRect(rect(), palette().window());
        const QLocale deutsch(QLocale::German);
        for (int tag = 0; tag < r.tage; ++tag) {
            const QDate d = r.ersterTag.addDays(tag);
            const QRectF zelle(planerZeitspalte + tag * r.spaltenbreite, 0, r.spaltenbreite, height());
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(zelle);
            p.setPen(palette().color(QPalette::WindowText));
            // The long form when it fits the column, else the short one.
            QString text = deutsch.toString(d, u"dddd, dd.MM.yyyy"_s);
            if (p.fontMetrics().horizontalAdvance(text) > zelle.width() - 4)
                text = deutsch.toString(d, u"ddd dd.MM."_s);
            p.drawText(QRectF(zelle.left(), 0, zelle.width(), planerKopfzeile), Qt::AlignCenter, text);
        }
        p.setRenderHint(QPainter::Antialiasing);
        for (const Balken &b : balken()) {
            const Planereintrag &e = m_planer.m_eintraege[b.eintrag];
            planerEintragMalen(p, e, b.rahmen, e.betreff, e.uid == m_planer.m_gewaehlt);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        malen(p);
    }

    // Only the day matters in the header, so y is dropped.
    QPointF imRaster(const QPointF &p) const
    {
        return { p.x() - planerZeitspalte, 0 };
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const auto liste = balken();
        if (const Balken *b = balkenBei(liste, event->position())) {
            m_planer.waehleTermin(m_planer.m_eintraege[b->eintrag].uid);
            m_druck = event->position();
            // Set at the press with unchanged times; whether it was a drag is decided at the
            // release.
            m_verschoben = { b->eintrag,
                { m_planer.m_eintraege[b->eintrag].beginn, m_planer.m_eintraege[b->eintrag].ende } };
            return;
        }
        tagWaehlen(event->position());
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_verschoben)
            return;
        const Planereintrag &e = m_planer.m_eintraege[m_verschoben->first];
        // Counts in whole day columns, so no pixel threshold is needed. Pressed in column 1 and
        // now in column 3, beginning and end both move by 2 days and the length stays.
        const int tage = tagAusX(imRaster(event->position()).x(), m_planer.m_raster)
            - tagAusX(imRaster(m_druck).x(), m_planer.m_raster);
        m_verschoben->second = { e.beginn.addDays(tage), e.ende.addDays(tage) };
        update();
    }

    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (!m_verschoben)
            return;
        const auto [index, neu] = *m_verschoben;
        m_verschoben.reset();
        update();
        const Planereintrag &e = m_planer.m_eintraege[index];
        // Both ends move by the same number of days, so comparing the beginning is enough to tell
        // a move from a plain click.
        if (neu.beginn != e.beginn)
            emit m_planer.eintragVerschoben(e.uid, neu);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        m_verschoben.reset();
        const auto liste = balken();
        if (const Balken *b = balkenBei(liste, event->position())) {
            emit m_planer.eintragDoppelklick(m_planer.m_eintraege[b->eintrag].uid);
            return;
        }
        // Has to come first, because the signal passes on the selection made here.
        tagWaehlen(event->position());
        emit m_planer.zelleDoppelklick(m_planer.m_auswahl);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const auto liste = balken();
        if (const Balken *b = balkenBei(liste, event->pos())) {
            m_planer.waehleTermin(m_planer.m_eintraege[b->eintrag].uid);
            emit m_planer.eintragMenue(m_planer.m_gewaehlt, event->globalPos());
            return;
        }
        tagWaehlen(event->pos());
        emit m_planer.kopfMenue(event->globalPos());
    }

private:
    // A click on a day of the header selects that whole day.
    void tagWaehlen(const QPointF &p)
    {
        const QDate tag = m_planer.m_raster.ersterTag.addDays(tagAusX(imRaster(p).x(), m_planer.m_raster));
        m_planer.waehleTermin({});
        // The end is midnight of the next day and exclusive, like the end of a cell selection.
        m_planer.setzeAuswahl({ QDateTime(tag, QTime(0, 0)), QDateTime(tag.addDays(1), QTime(0, 0)) });
    }

    TPlaner &m_planer;
    // In widget coordinates, unlike the press point kept by the time grid.
    QPointF m_druck;
    // Entry index and preview span, present only between the press on a bar and its release.
    std::optional<std::pair<int, Zeitspanne>> m_verschoben;
};

// ---- The planner ------------------------------------------------------------------------------------

TPlaner::TPlaner(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_flaeche(new Flaeche(*this))
    , m_kopf(new Kopf(*this))
    , m_zurueck(new QToolButton(m_kopf))
    , m_vor(new QToolButton(m_kopf))
{
    setObjectName(u"planner"_s);
    m_flaeche->setObjectName(u"plannerGrid"_s);
    m_kopf->setObjectName(u"plannerHeader"_s);
    m_zurueck->setObjectName(u"btnVorherigerTag"_s);
    m_vor->setObjectName(u"btnNaechsterTag"_s);
    m_zurueck->setArrowType(Qt::LeftArrow);
    m_vor->setArrowType(Qt::RightArrow);
    m_zurueck->setToolTip(u"Vorheriger Tag"_s);
    m_vor->setToolTip(u"Nächster Tag"_s);
    m_zurueck->setGeometry(2, 2, 20, 18);
    m_vor->setGeometry(24, 2, 20, 18);
    // The buttons are only passed on as signals; the shown day changes when the owner calls
    // setzeAnsicht.
    connect(m_zurueck, &QToolButton::clicked, this, &TPlaner::vorherigerTag);
    connect(m_vor, &QToolButton::clicked, this, &TPlaner::naechsterTag);

    // The scroll area becomes the grid's parent, so the grid reaches the planner through its
    // stored reference. The header stays outside and does not scroll away.
    m_scroll->setWidget(m_flaeche);
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_kopf, 0, 0);
    layout->addWidget(m_scroll, 1, 0);
    // The viewport also changes size on its own, for instance when the vertical scroll bar
    // appears, and the columns have to follow.
    m_scroll->viewport()->installEventFilter(this);
}

bool TPlaner::eventFilter(QObject *objekt, QEvent *event)
{
    if (objekt == m_scroll->viewport() && event->type() == QEvent::Resize)
        neuLayouten();
    return QWidget::eventFilter(objekt, event);
}

void TPlaner::setzeAnsicht(const QDate &ersterTag, int tage, int rasterMinuten, int aktivVon, int aktivBis,
    bool anFenstergroesse, int captionType)
{
    m_raster.ersterTag = ersterTag;
    // At least one day, since neuLayouten divides by this number. The grid minutes are taken as
    // given and must not be zero, because the row count divides by them.
    m_raster.tage = std::clamp(tage, 1, 7);
    m_raster.rasterMinuten = rasterMinuten;
    m_aktivVon = aktivVon;
    // Keeps at least one active hour: 9 and 7 become 9 and 9, highlighted from 9:00 to 10:00.
    m_aktivBis = std::max(aktivVon, aktivBis);
    m_anpassen = anFenstergroesse;
    m_captionType = captionType;
    neuLayouten();
}

void TPlaner::setzeEintraege(const QList<Planereintrag> &eintraege)
{
    m_eintraege = eintraege;
    // New entries can change the number of lanes and with it the header height. The chosen uid is
    // kept, so an entry that comes back with it stays marked.
    neuLayouten();
}

// An empty uid clears the choice. Both children are repainted, since the old and the new entry may
// lie in either; no signal is sent.
void TPlaner::waehleTermin(const QString &uid)
{
    m_gewaehlt = uid;
    m_flaeche->update();
    m_kopf->update();
}

void TPlaner::setzeAuswahl(const Zeitspanne &auswahl)
{
    m_auswahl = auswahl;
    m_flaeche->update();
}

// Looks for the earliest time of day over all shown days, not the earliest date: with Monday 10:00
// and Wednesday 8:00 it scrolls to minute 480. Without timed entries it goes to the first active
// hour. The row height must already be set.
void TPlaner::ersterEintragSichtbar()
{
    std::optional<int> erste;
    for (const Planereintrag &e : m_eintraege) {
        if (e.ganztaegig)
            continue;
        for (int tag = 0; tag < m_raster.tage; ++tag)
            if (const auto s = tagesstueck({ e.beginn, e.ende }, tag, m_raster))
                erste = std::min(erste.value_or(s->vonMinute), s->vonMinute);
    }
    const int minute = erste.value_or(m_aktivVon * 60);
    m_scroll->verticalScrollBar()->setValue(int(yAusMinuten(minute, m_raster)));
}

QWidget *TPlaner::flaeche() const
{
    return m_flaeche;
}

QWidget *TPlaner::kopf() const
{
    return m_kopf;
}

// Gives the middle of the day's column, half a row below the moment. Nothing is clipped, so a
// moment outside the shown days yields a point outside the columns.
QPoint TPlaner::punktAuf(const QDateTime &moment) const
{
    const int tag = int(m_raster.ersterTag.daysTo(moment.date()));
    const int minute = moment.time().hour() * 60 + moment.time().minute();
    return QPoint(int(planerZeitspalte + (tag + 0.5) * m_raster.spaltenbreite),
        int(yAusMinuten(minute, m_raster) + m_raster.zeilenhoehe / 2));
}

void TPlaner::neuLayouten()
{
    const int breite = std::max(200, m_scroll->viewport()->width());
    // A viewport 748 wide with 7 days gives (748 - 48) / 7 = 100 per column. Width and row height
    // must be set before the sizes below are taken from the raster.
    m_raster.spaltenbreite = double(breite - planerZeitspalte) / m_raster.tage;
    const double hoehe = m_scroll->viewport()->height();
    m_raster.zeilenhoehe = m_anpassen ? passendeZeilenhoehe(hoehe, m_raster.rasterMinuten, planerMindestzeile)
                                      : std::max(planerMindestzeile, 20.0);
    // Rounded up, with one pixel more for the closing line at the bottom.
    m_flaeche->resize(breite, int(std::ceil(m_raster.hoehe())) + 1);
    m_kopf->setFixedHeight(m_kopf->sollHoehe());
    m_flaeche->update();
    m_kopf->update();
}

void TPlaner::drucken(QPainter &maler, const QRect &seite)
{
    const double gesamtHoehe = m_kopf->height() + m_flaeche->height();
    // One factor for both directions keeps the proportions, and the smaller one makes all 24 hours
    // fit. A header of 60 and a grid of 940, 800 wide, on a page of 500 by 800 give min(0.625,
    // 0.8) = 0.625.
    const double faktor = std::min(seite.width() / double(m_flaeche->width()), seite.height() / gesamtHoehe);
    maler.save();
    maler.translate(seite.topLeft());
    maler.scale(faktor, faktor);
    m_kopf->malen(maler);
    // The shift is in unscaled pixels, because the painter already applies the factor.
    maler.translate(0, m_kopf->height());
    m_flaeche->malen(maler);
    maler.restore();
}
