#pragma once

#include "correspondence/kalender/planereintrag.h"

#include <QDate>
#include <QList>
#include <QWidget>

class QLabel;
class QPainter;

// The month page: six weeks from the Monday before the first of the month, each day with its
// entries as time and text in the appointment's colour.
class TMonatsansicht : public QWidget
{
    Q_OBJECT

public:
    explicit TMonatsansicht(QWidget *parent = nullptr);

    void setzeMonat(const QDate &tagImMonat);
    QDate monat() const
    {
        return m_tag;
    }
    void setzeEintraege(const QList<Planereintrag> &eintraege);
    const QList<Planereintrag> &eintraege() const
    {
        return m_eintraege;
    }
    QDate gewaehlterTag() const
    {
        return m_tag;
    }
    // Where a day's cell lies, in the sheet widget's coordinates; for tests and printing.
    QRect zelle(const QDate &tag) const;
    QWidget *blatt() const;
    void drucken(QPainter &maler, const QRect &seite);

signals:
    void tagGeklickt(const QDate &tag);
    void tagDoppelklick(const QDate &tag);
    void eintragDoppelklick(const QString &uid);
    void monatGewechselt(const QDate &tagImMonat);

private:
    class Blatt;
    friend class Blatt;

    QDate m_tag;
    QList<Planereintrag> m_eintraege;
    QLabel *m_titel;
    Blatt *m_blatt;
};
