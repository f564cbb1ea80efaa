#pragma once

#include "correspondence/kalender/planereintrag.h"
#include "correspondence/kalender/planerrechnung.h"

#include <QList>
#include <QWidget>

class QScrollArea;
class QToolButton;
class QPainter;

// The planner of the calendar page: one to seven days side by side on a time grid of 5 to 60
// minutes, the active hours highlighted, all-day entries in the day header. Entries are dragged to
// move them and stretched at their lower edge; the widget reports the new times and leaves the
// saving to its owner, which then gives it the entries again.
class TPlaner : public QWidget
{
    Q_OBJECT

public:
    explicit TPlaner(QWidget *parent = nullptr);

    void setzeAnsicht(const QDate &ersterTag, int tage, int rasterMinuten, int aktivVon, int aktivBis,
        bool anFenstergroesse, int captionType);
    void setzeEintraege(const QList<Planereintrag> &eintraege);
    const QList<Planereintrag> &eintraege() const
    {
        return m_eintraege;
    }
    const Planerraster &raster() const
    {
        return m_raster;
    }
    int captionType() const
    {
        return m_captionType;
    }
    QString gewaehlterTermin() const
    {
        return m_gewaehlt;
    }
    void waehleTermin(const QString &uid);
    // The selected cells; an empty cell selection is the grid cell under the last click.
    Zeitspanne auswahl() const
    {
        return m_auswahl;
    }
    void setzeAuswahl(const Zeitspanne &auswahl);
    void ersterEintragSichtbar();

    // The time grid and the day header as widgets (mouse input and drawing).
    QWidget *flaeche() const;
    QWidget *kopf() const;
    // Where a moment lies on the time grid, in the grid widget's coordinates.
    QPoint punktAuf(const QDateTime &moment) const;

    // Prints the shown days on one page.
    void drucken(QPainter &maler, const QRect &seite);

signals:
    void eintragDoppelklick(const QString &uid);
    void zelleDoppelklick(const Zeitspanne &auswahl);
    void eintragVerschoben(const QString &uid, const Zeitspanne &neu);
    void eintragLoeschen(const QString &uid);
    void linkGeklickt(const QString &link);
    void eintragMenue(const QString &uid, const QPoint &global);
    void rasterMenue(const QPoint &global);
    void kopfMenue(const QPoint &global);
    void vorherigerTag();
    void naechsterTag();

protected:
    bool eventFilter(QObject *objekt, QEvent *event) override;

private:
    class Flaeche;
    class Kopf;
    friend class Flaeche;
    friend class Kopf;

    void neuLayouten();

    QList<Planereintrag> m_eintraege;
    Planerraster m_raster;
    int m_aktivVon = 0;
    int m_aktivBis = 23;
    bool m_anpassen = true;
    int m_captionType = 0;
    QString m_gewaehlt;
    Zeitspanne m_auswahl;
    QScrollArea *m_scroll;
    Flaeche *m_flaeche;
    Kopf *m_kopf;
    QToolButton *m_zurueck;
    QToolButton *m_vor;
};
