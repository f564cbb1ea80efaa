#include "platform/report/expression.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::report::AggregateCall;
using kalvero::report::EvalContext;
using kalvero::report::Expression;
using kalvero::report::ExpressionError;

namespace {

// Fields "kunde.Name" = "Müller", "kunde.Betrag" = 12.5, "kunde.Leer" = null;
// variable "Titel" = "Liste"; every aggregate answers 42.
class Context : public EvalContext
{
public:
    QVariant fieldValue(const QString &dataset, const QString &field) override
    {
        const QString key = dataset.toLower() + u'.' + field.toLower();
        if (key == u"kunde.name")
            return u"Müller"_s;
        if (key == u"kunde.betrag")
            return 12.5;
        return {};
    }
    QVariant variableValue(const QString &name) override
    {
        return name.compare(u"Titel"_s, Qt::CaseInsensitive) == 0 ? QVariant(u"Liste"_s) : QVariant();
    }
    QVariant aggregateValue(const AggregateCall &) override
    {
        return 42;
    }
};

} // namespace

class TestExpression : public QObject
{
    Q_OBJECT

private slots:
    void evaluates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("field") << u"kunde.Name"_s << QVariant(u"Müller"_s);
        QTest::newRow("names ignore case") << u"KUNDE.name"_s << QVariant(u"Müller"_s);
        QTest::newRow("variable") << u"titel"_s << QVariant(u"Liste"_s);
        QTest::newRow("precedence") << u"2 + 3 * 4"_s << QVariant(14.0);
        QTest::newRow("parentheses") << u"(2 + 3) * 4"_s << QVariant(20.0);
        QTest::newRow("unary minus") << u"-kunde.Betrag + 2"_s << QVariant(-10.5);
        QTest::newRow("text joins with plus")
            << u"titel + ': ' + kunde.Name"_s << QVariant(u"Liste: Müller"_s);
        QTest::newRow("doubled quote") << u"'it''s'"_s << QVariant(u"it's"_s);
        QTest::newRow("division by zero is empty") << u"kunde.Betrag / 0"_s << QVariant();
        QTest::newRow("null counts as zero") << u"kunde.Leer + 1"_s << QVariant(1.0);
        QTest::newRow("comparison of numbers") << u"kunde.Betrag >= 12.5"_s << QVariant(true);
        QTest::newRow("comparison of text") << u"kunde.Name <> 'Meier'"_s << QVariant(true);
        QTest::newRow("null equals empty text") << u"kunde.Leer = ''"_s << QVariant(true);
        QTest::newRow("and or not") << u"not (1 = 2) and (1 = 2 or 3 > 2)"_s << QVariant(true);
        QTest::newRow("iif") << u"IIF(kunde.Betrag > 100, 'hoch', 'niedrig')"_s << QVariant(u"niedrig"_s);
        QTest::newRow("aggregate") << u"SUM(kunde.Betrag) / 2"_s << QVariant(21.0);
        QTest::newRow("quoted field name") << u"kunde.\"Name\""_s << QVariant(u"Müller"_s);
    }

    void evaluates()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        Context context;
        const QVariant value = Expression(text).evaluate(context);
        if (expected.isNull())
            QVERIFY2(value.isNull(), qPrintable(value.toString()));
        else
            QCOMPARE(value, expected);
    }

    void collectsAggregatesWithTheirBand()
    {
        const Expression expression(u"SUM(kunde.Betrag, zeilen) + COUNT() + AVG(kunde.Betrag)"_s);
        QCOMPARE(expression.aggregates().size(), 3);
        QCOMPARE(expression.aggregates().at(0)->function(), AggregateCall::Function::Sum);
        QCOMPARE(expression.aggregates().at(0)->dataBand(), u"zeilen"_s);
        QCOMPARE(expression.aggregates().at(1)->function(), AggregateCall::Function::Count);
        QVERIFY(expression.aggregates().at(1)->dataBand().isEmpty());
        Context context;
        QCOMPARE(expression.aggregates().at(1)->argument(context), QVariant(1));
        QCOMPARE(expression.aggregates().at(2)->argument(context), QVariant(12.5));
    }

    void rejectsBrokenExpressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << u"  "_s << u"leer"_s;
        QTest::newRow("open parenthesis") << u"(1 + 2"_s << u"„)“ erwartet"_s;
        QTest::newRow("unknown function") << u"FOO(1)"_s << u"unbekannte Funktion „FOO“"_s;
        QTest::newRow("stray character") << u"1 ? 2"_s << u"unerwartetes Zeichen „?“"_s;
        QTest::newRow("open string") << u"'abc"_s << u"schließendes ' fehlt"_s;
        QTest::newRow("nested aggregate") << u"SUM(SUM(a.b))"_s << u"nicht schachteln"_s;
        QTest::newRow("trailing operator") << u"1 +"_s << u"endet zu früh"_s;
        QTest::newRow("field name missing") << u"kunde."_s << u"Feldname"_s;
    }

    void rejectsBrokenExpressions()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        try {
            Expression expression(text);
            QFAIL("no error");
        } catch (const ExpressionError &error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestExpression)
#include "tst_expression.moc"
