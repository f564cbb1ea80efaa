#pragma once

#include "platform/db/dataset.h"
#include "platform/report/datasetrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/templateparser.h"

#include <QtTest>

// Lays a shipped template out from the datasets a window hands over (under their names) and
// returns its text; a field the template names and the datasets lack fails the test.
inline QString berichtstext(const QString &name, const QList<kalvero::db::Dataset *> &daten)
{
    using namespace kalvero::report;
    ReportData berichtsdaten;
    for (kalvero::db::Dataset *menge : daten)
        berichtsdaten.addSource(menge->objectName(), std::make_unique<DatasetRowSource>(*menge));
    berichtsdaten.setVariable(QStringLiteral("berichtsvariable01"), QStringLiteral("01.01.2026"));
    berichtsdaten.setVariable(QStringLiteral("berichtsvariable02"), QStringLiteral("31.12.2026"));
    const ReportTemplate vorlage = TemplateParser::load(QStringLiteral(":/berichte/") + name + QStringLiteral(".kbr"));
    const PreparedReport bericht = ReportEngine::prepare(vorlage, berichtsdaten);
    if (!bericht.warnings.isEmpty())
        qWarning("%s: %s", qPrintable(name), qPrintable(bericht.warnings.join(u'\n')));
    QStringList texte;
    for (const PreparedPage &seite : bericht.pages)
        for (const PreparedItem &item : seite.items)
            if (const auto *text = std::get_if<TextItem>(&item))
                texte << text->text;
    return bericht.warnings.isEmpty() ? texte.join(u'|') : QString();
}
