#pragma once

#include <QDate>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QToolButton;

// A month view in German: Monday first, ISO week numbers under "KW", today marked
// and named below, navigation by month and year. Days with appointments are
// marked with a circle and list the subjects as their tooltip. The view knows no
// database: its owner hands it the days with appointments of the shown weeks and
// a source of a day's subjects, asked only when a tooltip is shown.
class TMonatskalender : public QWidget
{
    Q_OBJECT

public:
    explicit TMonatskalender(QWidget *parent = nullptr);

    // Today as the owner's clock tells it (the view starts on today's month); the
    // shown month stays, so a refresh does not undo the user's browsing.
    void setzeHeute(const QDate &heute);
    QDate heute() const
    {
        return m_heute;
    }

    void setzeMonat(int jahr, int monat);
    int jahr() const
    {
        return m_jahr;
    }
    int monat() const
    {
        return m_monat;
    }
    // The shown days: from the Monday of the first week to the day after the last one.
    QDate ersterTag() const;
    QDate nachLetztemTag() const;

    // The days with appointments of the shown weeks; replaces the previous marks.
    void setzeTermintage(const QSet<QDate> &tage);
    bool markiert(const QDate &tag) const;
    using Betreffquelle = std::function<QStringList(const QDate &)>;
    void setzeBetreffquelle(Betreffquelle quelle);
    // The subjects of a marked day, one a line; empty for a day without marks.
    QString tagesHinweis(const QDate &tag) const;

    // The button of a shown day, for the keyboard and for tests; nullptr outside the view.
    QToolButton *tagKnopf(const QDate &tag) const;

    static QString monatsname(int monat);
    static QString tagesname(int wochentag); // 1 = Monday
    // "Heute: Di 05.03.2024"
    static QString heuteText(const QDate &heute);

protected:
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;

signals:
    void tagGewaehlt(const QDate &tag);
    void monatGewechselt();

private:
    void blaettern(int monate);
    void neuZeichnen();

    static constexpr int wochen = 6;

    QDate m_heute;
    int m_jahr = 0;
    int m_monat = 0;
    QSet<QDate> m_termintage;
    Betreffquelle m_betreffquelle;
    QLabel *m_titel;
    QToolButton *m_heuteKnopf;
    std::array<QLabel *, wochen> m_kw {};
    std::array<QToolButton *, wochen * 7> m_tage {};
};
