/*
 * Exercises the small windows for departments, work groups, work schedules and branches, and two
 * dialogs, on a new main database for every row. The tests act through the toolbar actions and the
 * window's dataset, then read the result back with SQL of their own, so that a change which never
 * left the window is noticed. Messages go to a recording sink that also supplies the answers to
 * questions; it must be active before the action is triggered. Databases and data modules are
 * declared before the windows that use them and so outlive them.
 */
#include "../programmfixturen.h"
#include "core/common/messagesink.h"
#include "core/organisation/dokumentabfragen.h"
#include "core/organisation/organisationslisten.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using kalvero::db::Connection;

namespace {

// Writes past the windows, directly on the connection, so a row exists before a window opens its
// dataset.
void abteilungAnlegen(Connection &db, const QString &abteilung)
{
    db.exec(QStringLiteral("INSERT INTO Abteilungen (Abteilung) VALUES (:a)"),
        { { QStringLiteral("a"), abteilung } });
}

int abteilungen(Connection &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Abteilungen")).toInt();
}

// Tooltips identify the buttons, and they come in toolbar order, so a comparison checks both the
// selection and the arrangement.
QStringList hinweise(const TOrganisationsfenster &fenster)
{
    QStringList texte;
    for (QAction *a : fenster.leiste().actions())
        texte << a->toolTip();
    return texte;
}

} // namespace

class TestOrganisation : public QObject
{
    Q_OBJECT

private slots:
    // Three cases on each of two engines make six rows. The column danach is the number of
    // departments left out of the two inserted.
    void loeschen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("antwort");
        QTest::addColumn<bool>("verwendet");
        QTest::addColumn<int>("danach");
        QTest::addColumn<bool>("gefragt");
        for (const bool postgres : { false, true }) {
            const QString engine = postgres ? QStringLiteral("postgres: ") : QStringLiteral("sqlite: ");
            QTest::newRow(qPrintable(engine + QStringLiteral("confirmed: deleted")))
                << postgres << true << false << 1 << true;
            QTest::newRow(qPrintable(engine + QStringLiteral("declined: kept")))
                << postgres << false << false << 2 << true;
            // The answer is prepared as yes, but no question may be asked: the refusal has to come
            // before it.
            QTest::newRow(qPrintable(engine + QStringLiteral("still named by a staff record: refused")))
                << postgres << true << true << 2 << false;
        }
    }

    // Deletes the first of two departments through the toolbar and checks the row count together
    // with the message shown.
    void loeschen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, antwort);
        QFETCH(bool, verwendet);
        QFETCH(int, danach);
        QFETCH(bool, gefragt);
        auto db = neueHauptdatenbank(postgres);
        abteilungAnlegen(*db, QStringLiteral("Innendienst"));
        abteilungAnlegen(*db, QStringLiteral("Vertrieb"));
        // The staff record names Innendienst, the very department that is current when the delete
        // button is triggered.
        if (verwendet)
            db->exec(QStringLiteral(
                "INSERT INTO Personal (Personalnummer, Nachname, Abteilung) VALUES (1, 'Kaya', "
                "'Innendienst')"));
        RecordingMessageSink meldungen;
        // The answer has to be ready beforehand, because the question is asked and answered inside
        // trigger().
        meldungen.answerNext(antwort);
        ScopedMessageSink aktiv(meldungen);

        TAbteilungen fenster(db);
        fenster.show();
        fenster.tabelle().first();
        // Makes sure that the row about to be deleted is the one the staff record refers to; on
        // the other row the refusal would not be tested.
        QCOMPARE(
            fenster.tabelle().value(QStringLiteral("Abteilung")).toString(), QStringLiteral("Innendienst"));
        fenster.leiste().aktion(Datensatzknopf::Loeschen)->trigger();

        QCOMPARE(abteilungen(*db), danach);
        // The size is checked first because first() needs an entry. In the refused case there is
        // an entry too, but it is a notice and not a question.
        const bool frage = meldungen.entries().size() > 0 && meldungen.entries().first().question;
        QCOMPARE(frage, gefragt);
        if (gefragt)
            QCOMPARE(meldungen.entries().first().text, QStringLiteral("Datensatz löschen?"));
        if (verwendet)
            QVERIFY(meldungen.contains(QStringLiteral("kann nicht gelöscht werden")));
    }

    void einfuegenUndSchliessen()
    {
        auto db = neueHauptdatenbank(false);
        TArbeitsplan fenster(db);
        fenster.show();
        fenster.leiste().aktion(Datensatzknopf::Einfuegen)->trigger();
        // These values belong to the new row being edited and are not yet stored.
        fenster.tabelle().setValue(QStringLiteral("Bezeichnung"), QStringLiteral("Teilzeit"));
        fenster.tabelle().setValue(QStringLiteral("MO"), 4.5);
        fenster.accept(); // leaving the window saves the edited row
        QCOMPARE(db->scalar(QStringLiteral("SELECT MO FROM Arbeitsplan WHERE Bezeichnung = 'Teilzeit'"))
                     .toDouble(),
            4.5);
        // Accepting the window also closes its dataset.
        QVERIFY(!fenster.tabelle().active());
    }

    void fenster_data()
    {
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("knoepfe");
        QTest::addColumn<QStringList>("spalten");
        // The usual nine buttons in their usual order. The rows below derive from this list: eight
        // without the edit button for Arbeitsgruppen, ten with a refresh button for Arbeitsplan.
        const QStringList neun { QStringLiteral("Erster Datensatz"), QStringLiteral("Vorheriger Datensatz"),
            QStringLiteral("Nächster Datensatz"), QStringLiteral("Letzter Datensatz"),
            QStringLiteral("Datensatz einfügen"), QStringLiteral("Datensatz löschen"),
            QStringLiteral("Datensatz bearbeiten"), QStringLiteral("Übernehmen"),
            QStringLiteral("Bearbeiten abbrechen") };
        QStringList ohneBearbeiten = neun;
        ohneBearbeiten.removeAll(QStringLiteral("Datensatz bearbeiten"));
        QTest::newRow("Abteilungen") << QStringLiteral("TAbteilungen") << QStringLiteral("Abteilungen")
                                     << neun << QStringList { QStringLiteral("Abteilung") };
        QTest::newRow("Arbeitsgruppen")
            << QStringLiteral("TArbeitsgruppen") << QStringLiteral("Arbeitsgruppen") << ohneBearbeiten
            << QStringList { QStringLiteral("Arbeitsgruppe") };
        QTest::newRow("Arbeitsplan") << QStringLiteral("TArbeitsplan") << QStringLiteral("Arbeitsplan")
                                     << neun + QStringList { QStringLiteral("Daten aktualisieren") }
                                     << QStringList { QStringLiteral("Bezeichnung"), QStringLiteral("MO"),
                                            QStringLiteral("DI"), QStringLiteral("MI"), QStringLiteral("DO"),
                                            QStringLiteral("FR"), QStringLiteral("SA"),
                                            QStringLiteral("SO") };
        // This window arranges its eight buttons in its own order, so its list is written out
        // instead of derived.
        QTest::newRow("Betriebsstaetten")
            << QStringLiteral("TBetriebsstaetten") << QStringLiteral("Betriebsstaetten")
            << QStringList { QStringLiteral("Vorheriger Datensatz"), QStringLiteral("Nächster Datensatz"),
                   QStringLiteral("Datensatz löschen"), QStringLiteral("Bearbeiten abbrechen"),
                   QStringLiteral("Erster Datensatz"), QStringLiteral("Letzter Datensatz"),
                   QStringLiteral("Übernehmen"), QStringLiteral("Datensatz einfügen") }
            << QStringList { QStringLiteral("Betriebsstaette") };
    }

    // Opens the window named in the row and compares title, buttons and visible columns with the
    // table above.
    void fenster()
    {
        QFETCH(QString, klasse);
        QFETCH(QString, caption);
        QFETCH(QStringList, knoepfe);
        QFETCH(QStringList, spalten);
        auto db = neueHauptdatenbank(false);
        // The last branch takes every name not matched before. A new row therefore needs a branch
        // of its own, or it would silently test TBetriebsstaetten.
        std::unique_ptr<TOrganisationsfenster> f;
        if (klasse == QLatin1String("TAbteilungen"))
            f = std::make_unique<TAbteilungen>(db);
        else if (klasse == QLatin1String("TArbeitsgruppen"))
            f = std::make_unique<TArbeitsgruppen>(db);
        else if (klasse == QLatin1String("TArbeitsplan"))
            f = std::make_unique<TArbeitsplan>(db);
        else
            f = std::make_unique<TBetriebsstaetten>(db);
        f->show();
        QCOMPARE(f->windowTitle(), caption);
        QCOMPARE(hinweise(*f), knoepfe);
        QStringList gezeigt;
        const QHeaderView *kopf = f->wwDBGrid1().horizontalHeader();
        // Hidden columns are passed over, so fields the dataset carries only for internal use do
        // not count. The index is the logical one, which gives the order of the model.
        for (int i = 0; i < kopf->count(); ++i)
            if (!kopf->isSectionHidden(i))
                gezeigt << f->wwDBGrid1().model()->headerData(i, Qt::Horizontal).toString();
        QCOMPARE(gezeigt, spalten);
    }

    // Without a pick the caller learns it and writes no letter to the first contact.
    void form17Auswahl_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }

    // Checks that opening the dialog does not count as a choice, and that choosing an entry moves
    // the shared customer query to that record.
    void form17Auswahl()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        // The names go in unsorted, so position and reference differ: sorted they read Becker,
        // Müller, Zimmermann. Position 2 is thus Zimmermann with reference 1, while reference 2
        // would be Becker, and a mix-up of the two would show in the salutation.
        for (const auto &[referenz, name] :
            QList<std::pair<int, QString>> { { 1, QStringLiteral("Zimmermann") },
                { 2, QStringLiteral("Becker") }, { 3, QStringLiteral("Müller") } })
            modul.db().exec(
                QStringLiteral("INSERT INTO stamm (Referenz, Nachname, Briefanrede1) VALUES (:r, :n, :b)"),
                { { QStringLiteral("r"), referenz }, { QStringLiteral("n"), name },
                    { QStringLiteral("b"), QStringLiteral("Sehr geehrte Familie ") + name } });
        TForm17 dialog(*modul.dm.querykunden);
        dialog.show();
        QVERIFY(!dialog.gewaehlt());
        QCOMPARE(dialog.wwDBLookupCombo1->count(), 3);
        QCOMPARE(dialog.wwDBLookupCombo1->itemText(0), QStringLiteral("Becker")); // sorted by surname
        dialog.waehlen(2);
        QVERIFY(dialog.gewaehlt());
        // The caller reads the salutation from the query itself, not from the dialog.
        QCOMPARE(modul.dm.querykunden->value(QStringLiteral("Briefanrede1")).toString(),
            QStringLiteral("Sehr geehrte Familie Zimmermann"));
    }

    // An empty entry is a valid result, and reject() does not put an earlier text back into the
    // field.
    void form9LeereEingabe()
    {
        TForm9 dialog;
        dialog.label2->setText(QStringLiteral("Betreff"));
        dialog.Edit1->clear();
        dialog.show();
        dialog.reject(); // closed without OK: the text is taken all the same
        QCOMPARE(dialog.Edit1->text(), QString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    }
};

QTEST_MAIN(TestOrganisation)
#include "tst_organisation.moc"
