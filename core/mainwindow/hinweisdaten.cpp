#include "core/mainwindow/hinweisdaten.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"

using namespace Qt::StringLiterals;

namespace {

struct Zaehlung
{
    QString name;
    QString sql;
};

// One aggregate per counter; dates are always bound, never written into the text.
// COUNT(*) where the counted column is a key or part of the condition (never null
// there), so that an index on the condition answers without reading the rows;
// the securities number of a portfolio row may be empty, so it is counted itself.
const Zaehlung &zaehlung(Hinweis hinweis)
{
    static const std::array<Zaehlung, hinweisAnzahl> zaehlungen { {
        { u"fällige Wiedervorlagen"_s,
            u"SELECT COUNT(*) AS S1 FROM TermineNeu\n"
            "WHERE Beginn <= :grenze\n"
            "AND (TerminErledigt IS NULL) AND TerminArt = 1"_s },
        { u"fällige Aufgaben"_s,
            u"SELECT COUNT(*) AS S1 FROM Notizen\n"
            "WHERE (DueDate <= :grenze)\n"
            "AND (Complete = FALSE)"_s },
        { u"Kursziel erreicht"_s,
            u"SELECT COUNT(WKN) AS S1 FROM depot\n"
            "WHERE (KursZiel <= Bewertungkurs)\n"
            "AND (KursZiel > 0) AND (Verkaufdatum IS NULL)"_s },
        { u"Stop-Loss erreicht"_s,
            u"SELECT COUNT(WKN) AS S1 FROM depot\n"
            "WHERE (KursStopLoss >= Bewertungkurs)\n"
            "AND (KursStopLoss > 0) AND (Verkaufdatum IS NULL)"_s },
        { u"Laufzeit-Ende"_s,
            u"SELECT COUNT(WKN) AS S1 FROM depot\n"
            "WHERE LaufzeitEnde >= :von AND LaufzeitEnde < :bis\n"
            "AND (Verkaufdatum IS NULL)"_s },
        { u"Termine heute"_s,
            u"SELECT COUNT(*) AS S1 FROM TermineNeu\n"
            "WHERE BeginnDatum >= :heute AND BeginnDatum < :morgen"_s },
        { u"Emails unbearbeitet"_s, u"SELECT COUNT(*) AS S1 FROM EmailEingang WHERE archiviert IS NULL"_s },
        { u"Emails ungelesen"_s, u"SELECT COUNT(*) AS S1 FROM EmailEingang WHERE Emailgelesen IS NULL"_s },
    } };
    return zaehlungen[static_cast<std::size_t>(hinweis)];
}

QDateTime mitternacht(const QDate &tag)
{
    return tag.startOfDay();
}

// The bound values of a counter's statement. Follow-ups and tasks are due on the
// local file database from today at midnight and on the server from the current
// moment: that is how the two engines of the original compared them, and users of
// either know their lists that way.
QVariantMap parameter(Hinweis hinweis, const QDateTime &jetzt, bool sqldb)
{
    const QDate heute = jetzt.date();
    switch (hinweis) {
    case Hinweis::Wiedervorlagen:
    case Hinweis::Aufgaben:
        return { { u"grenze"_s, sqldb ? jetzt : mitternacht(heute) } };
    case Hinweis::LaufzeitEnde:
        // Both ends are whole calendar days, so the last one counts until its end.
        return { { u"von"_s, mitternacht(heute.addDays(-45)) },
            { u"bis"_s, mitternacht(heute.addDays(46)) } };
    case Hinweis::TermineHeute:
        return { { u"heute"_s, mitternacht(heute) }, { u"morgen"_s, mitternacht(heute.addDays(1)) } };
    default:
        return {};
    }
}

} // namespace

QString fehlerUrsache(const std::exception &fehler)
{
    if (const auto *db = dynamic_cast<const kalvero::db::DbError *>(&fehler))
        return db->engineText().isEmpty() ? db->message() : db->engineText();
    return QString::fromUtf8(fehler.what());
}

EinmalProtokoll::EinmalProtokoll(Schreiber schreiber)
    : m_schreiber(std::move(schreiber))
{ }

void EinmalProtokoll::fehler(const QString &art, const QString &text)
{
    if (m_gemeldet.contains(art) && m_gemeldet.value(art) == text)
        return;
    m_gemeldet.insert(art, text);
    if (m_schreiber)
        m_schreiber(u"%1 nicht verfügbar: %2"_s.arg(art, text));
}

void EinmalProtokoll::erfolg(const QString &art)
{
    m_gemeldet.remove(art);
}

Hinweisdaten::Hinweisdaten(EinmalProtokoll::Schreiber protokoll)
    : m_protokoll(std::move(protokoll))
{
    m_zahlen.fill(0);
}

QString Hinweisdaten::name(Hinweis hinweis)
{
    return zaehlung(hinweis).name;
}

const Hinweiszahlen &Hinweisdaten::kalkhinweisdaten(
    kalvero::db::Connection *verbindung, const QDateTime &jetzt)
{
    if (!verbindung)
        return m_zahlen;
    bool vollstaendig = true;
    for (int i = 0; i < hinweisAnzahl; ++i) {
        const auto hinweis = static_cast<Hinweis>(i);
        m_zahlen[static_cast<std::size_t>(i)] = zaehlen(*verbindung, hinweis, jetzt);
        vollstaendig = vollstaendig && m_zahlen[static_cast<std::size_t>(i)].has_value();
    }
    if (vollstaendig)
        m_letzteZaehlung = jetzt;
    return m_zahlen;
}

std::optional<int> Hinweisdaten::zaehlen(
    kalvero::db::Connection &verbindung, Hinweis hinweis, const QDateTime &jetzt)
{
    const QString art = u"Hinweis \"%1\""_s.arg(name(hinweis));
    try {
        const int anzahl
            = verbindung.scalar(zaehlung(hinweis).sql, parameter(hinweis, jetzt, verbindung.sqldb())).toInt();
        m_protokoll.erfolg(art);
        return anzahl;
    } catch (const std::exception &fehler) {
        m_protokoll.fehler(art, fehlerUrsache(fehler));
        return std::nullopt;
    }
}
