/*
 * Reads and writes rights policies, collects what a user may do and turns both into the state of
 * the commands. The usual path is politikenLaden() and benutzerrechteLaden(), whose results
 * aktionszustaende() combines without touching database or window; aktionszustaendeAnwenden() then
 * sets the QActions. The log-out command is filtered out when offering, saving and evaluating
 * policies, so a stored row that names it has no effect either.
 */
#include "core/security/rechte.h"

#include "platform/db/connection.h"

#include <QAction>
#include <QRegularExpression>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Dynamic property that marks a command as restricted by a policy; the next call of
// aktionszustaendeAnwenden() uses it to find what it has to release.
const char *const rechtGesperrtEigenschaft = "rechtGesperrt";

// Splits at runs of line breaks, semicolons and commas, trims each part and drops empty and
// repeated names. "ActA; ActB,,ActA" gives ActA and ActB, in the order of first appearance.
QStringList politikKomponentenLesen(const QString &items)
{
    static const QRegularExpression trenner(u"[\\r\\n;,]+"_s);
    QStringList namen;
    for (const QString &teil : items.split(trenner, Qt::SkipEmptyParts)) {
        const QString name = teil.trimmed();
        if (!name.isEmpty() && !namen.contains(name))
            namen.append(name);
    }
    return namen;
}

} // namespace

QString hauptfensterPolitikname()
{
    return u"Form1"_s;
}

QString administratorRecht()
{
    return u"Administrator"_s;
}

bool immerErlaubt(const QString &komponente)
{
    return komponente.compare(u"ActAbmelden"_s, Qt::CaseInsensitive) == 0;
}

bool politikKomponenteAngeboten(const QString &klassenname, const QString &name)
{
    // The class name is compared as text, so a subclass of QAction that carries its own Q_OBJECT
    // does not match.
    return klassenname == QLatin1String("QAction") && !immerErlaubt(name);
}

bool politikKomponenteAngeboten(const QObject &komponente)
{
    return politikKomponenteAngeboten(
        QString::fromLatin1(komponente.metaObject()->className()), komponente.objectName());
}

QList<Rechtepolitik> politikenLaden(kalvero::db::Connection &db, const QString &formular)
{
    QList<Rechtepolitik> politiken;
    QSqlQuery zeilen = db.exec(u"SELECT Permission, Items, Action FROM Permissions WHERE FormName = :form "
                               "ORDER BY Permission"_s,
        { { u"form"_s, formular } });
    while (zeilen.next()) {
        Rechtepolitik politik;
        politik.recht = zeilen.value(0).toString();
        politik.komponenten = politikKomponentenLesen(zeilen.value(1).toString());
        // Only the value 1 hides; any other value, and NULL, which toInt() turns into 0, disables.
        politik.wirkung
            = zeilen.value(2).toInt() == 1 ? Politikwirkung::Ausblenden : Politikwirkung::Deaktivieren;
        politiken.append(politik);
    }
    return politiken;
}

void politikenSpeichern(
    kalvero::db::Connection &db, const QString &formular, const QList<Rechtepolitik> &politiken)
{
    // Old rows are deleted and the given list is inserted in their place, so an empty list leaves
    // the form without policies. The transaction keeps the old rows if an insert fails.
    db.transaction([&] {
        db.exec(u"DELETE FROM Permissions WHERE FormName = :form"_s, { { u"form"_s, formular } });
        for (const Rechtepolitik &politik : politiken) {
            QStringList komponenten;
            for (const QString &name : politik.komponenten)
                if (!immerErlaubt(name))
                    komponenten.append(name);
            // Names are joined with line breaks, one of the separators politikKomponentenLesen()
            // splits at.
            db.exec(u"INSERT INTO Permissions (Permission, Items, Action, FormName) "
                    "VALUES (:recht, :items, :wirkung, :form)"_s,
                { { u"recht"_s, politik.recht }, { u"items"_s, komponenten.join(u'\n') },
                    { u"wirkung"_s, static_cast<int>(politik.wirkung) }, { u"form"_s, formular } });
        }
    });
}

QSet<QString> benutzerrechteLaden(kalvero::db::Connection &db, const QString &benutzer)
{
    QSet<QString> rechte;
    // Column and placeholder are both folded in the SQL text; folding only one side would make
    // names differ by case alone.
    const QString name = db.fold(u":benutzer"_s);
    QSqlQuery eigene
        = db.exec(u"SELECT Permission FROM UserAccess WHERE %1 = %2"_s.arg(db.fold(u"UserName"_s), name),
            { { u"benutzer"_s, benutzer } });
    while (eigene.next())
        rechte.insert(eigene.value(0).toString());
    // Rights of the user's groups join the same set, so a right held directly and through a group
    // counts once.
    QSqlQuery gruppen = db.exec(u"SELECT a.Permission FROM GroupAccess a "
                                "JOIN GroupMembers m ON m.GroupName = a.GroupName WHERE %1 = %2"_s.arg(
                                    db.fold(u"m.UserName"_s), name),
        { { u"benutzer"_s, benutzer } });
    while (gruppen.next())
        rechte.insert(gruppen.value(0).toString());
    return rechte;
}

bool istAdministrator(kalvero::db::Connection &db, const QString &benutzer)
{
    if (benutzer.isEmpty())
        return false;
    // The staff row is tested on its own, so its holder is an administrator even when neither
    // UserAccess nor GroupAccess grants the right.
    const bool eingebaut
        = db.scalar(u"SELECT COUNT(*) FROM Personal WHERE %1 = %2 AND %3 = %4"_s.arg(db.fold(u"LoginName"_s),
                        db.fold(u":benutzer"_s), db.fold(u"Nachname"_s), db.fold(u"'Administrator'"_s)),
                { { u"benutzer"_s, benutzer } })
              .toInt()
        > 0;
    return eingebaut || benutzerrechteLaden(db, benutzer).contains(administratorRecht());
}

QHash<QString, Aktionszustand> aktionszustaende(
    const QList<Rechtepolitik> &politiken, const QSet<QString> &rechte)
{
    QHash<QString, Aktionszustand> zustaende;
    for (const Rechtepolitik &politik : politiken) {
        const bool erlaubt = rechte.contains(politik.recht);
        for (const QString &name : politik.komponenten) {
            if (immerErlaubt(name))
                continue;
            // The entry is created before the right is checked, so a covered command appears in
            // the result even when it stays fully usable.
            Aktionszustand &zustand = zustaende[name];
            if (erlaubt)
                continue;
            // The flags only ever go from true to false, so the order of the policies does not
            // matter. Take a command under right A, which disables, and right B, which hides: a
            // user with neither gets it disabled and hidden, a user with B alone gets it visible
            // but disabled.
            zustand.aktiv = false;
            if (politik.wirkung == Politikwirkung::Ausblenden)
                zustand.sichtbar = false;
        }
    }
    return zustaende;
}

void aktionszustaendeAnwenden(const QHash<QString, Aktionszustand> &zustaende,
    const std::function<QAction *(const QString &name)> &aktion, const QList<QAction *> &alle)
{
    // All earlier restrictions are lifted before new ones are set, otherwise those of the previous
    // user would remain. A command still restricted is marked again in the second loop.
    for (QAction *a : alle) {
        if (!a->property(rechtGesperrtEigenschaft).toBool())
            continue;
        a->setProperty(rechtGesperrtEigenschaft, false);
        // A released command returns to its own availability: "verfuegbar" decides if it is set,
        // and a command without that property is enabled.
        const QVariant verfuegbar = a->property("verfuegbar");
        a->setEnabled(!verfuegbar.isValid() || verfuegbar.toBool());
        a->setVisible(true);
    }
    for (auto it = zustaende.cbegin(); it != zustaende.cend(); ++it) {
        QAction *a = aktion(it.key());
        // Names without a matching command are skipped, and an unrestricted command is left alone,
        // so one disabled for other reasons is not switched on here.
        if (!a || (it->aktiv && it->sichtbar))
            continue;
        a->setProperty(rechtGesperrtEigenschaft, true);
        a->setEnabled(it->aktiv);
        a->setVisible(it->sichtbar);
    }
}
