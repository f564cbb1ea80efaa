#include "../programmfixturen.h"
#include "core/common/einstellungsini.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/optionen.h"
#include "core/mainwindow/optionenregeln.h"
#include "platform/app/error.h"
#include "platform/db/dataset.h"
#include "testenv.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QtTest>

using kalvero::db::TableDataset;

namespace {

QByteArray bildDaten(const char *format)
{
    QImage bild(40, 20, QImage::Format_RGB32);
    bild.fill(QColor(57, 98, 135));
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, format);
    return daten;
}

QString dateiSchreiben(const QString &name, const QByteArray &inhalt)
{
    const QString pfad = kalvero::test::freshDir(QStringLiteral("bilder")) + u'/' + name;
    QFile datei(pfad);
    if (datei.open(QIODevice::WriteOnly))
        datei.write(inhalt);
    return pfad;
}

struct Einstellungen
{
    explicit Einstellungen(std::shared_ptr<kalvero::db::Connection> db)
        : sysdat(db)
        , texte(db)
    {
        sysdat.setTableName(QStringLiteral("sysdat"));
        sysdat.open();
        texte.setTableName(QStringLiteral("TexteMahnungen"));
        texte.open();
    }
    TableDataset sysdat;
    TableDataset texte;
};

} // namespace

class TestOptionen : public QObject
{
    Q_OBJECT

private slots:
    void bildLesen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<bool>("unveraendert");
        QTest::newRow("bitmap named in upper case stored as it is")
            << QStringLiteral("logo.BMP") << bildDaten("BMP") << true;
        QTest::newRow("JPEG stored as bitmap") << QStringLiteral("logo.jpg") << bildDaten("JPG") << false;
        QTest::newRow("PNG named .jpg decoded by its content")
            << QStringLiteral("unterschrift.jpg") << bildDaten("PNG") << false;
        QTest::newRow("JPEG named .bmp decoded by its content")
            << QStringLiteral("falsch.bmp") << bildDaten("JPG") << false;
    }

    void bildLesen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, inhalt);
        QFETCH(bool, unveraendert);
        const QByteArray bitmap = optionenBildLesen(dateiSchreiben(name, inhalt));
        QVERIFY(bitmap.startsWith("BM"));
        if (unveraendert)
            QCOMPARE(bitmap, inhalt);
        QCOMPARE(QImage::fromData(bitmap, "BMP").size(), QSize(40, 20));
    }

    void bildAbgelehnt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("groesse");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("text file named .jpg")
            << QStringLiteral("brief.jpg") << qint64(0) << QStringLiteral("ist kein Bild");
        QTest::newRow("50 MB file refused before reading")
            << QStringLiteral("riesig.bmp") << qint64(50) * 1024 * 1024 << QStringLiteral("zu groß");
        QTest::newRow("missing file") << QString() << qint64(0) << QStringLiteral("gibt es nicht");
    }

    void bildAbgelehnt()
    {
        QFETCH(QString, name);
        QFETCH(qint64, groesse);
        QFETCH(QString, meldung);
        QString pfad = kalvero::test::freshDir(QStringLiteral("fehlt")) + QStringLiteral("/fehlt.jpg");
        if (!name.isEmpty()) {
            pfad = dateiSchreiben(name, "Sehr geehrte Damen und Herren");
            if (groesse > 0)
                QVERIFY(QFile::resize(pfad, groesse));
        }
        try {
            optionenBildLesen(pfad);
            QFAIL("the file was taken as a picture");
        } catch (const kalvero::Error &fehler) {
            QVERIFY2(fehler.message().contains(meldung), qPrintable(fehler.message()));
        }
    }

    void engines_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }

    void bildSetzenUndLoeschen_data()
    {
        engines_data();
    }

    void bildSetzenUndLoeschen()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        Einstellungen e(db);
        const QByteArray bitmap = bildDaten("BMP");
        optionenBildSetzen(e.sysdat, QStringLiteral("grafik"), bitmap);
        QCOMPARE(e.sysdat.state(), kalvero::db::DatasetState::Browse);
        QCOMPARE(db->scalar(QStringLiteral("SELECT grafik FROM sysdat")).toByteArray(), bitmap);
        optionenBildSetzen(e.sysdat, QStringLiteral("grafik"), {});
        QVERIFY(db->scalar(QStringLiteral("SELECT grafik FROM sysdat")).isNull());
    }

    void schliessen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("nachname");
        QTest::addColumn<bool>("erlaubt");
        for (const bool postgres : { false, true }) {
            const QString engine = postgres ? QStringLiteral("postgres: ") : QStringLiteral("sqlite: ");
            QTest::newRow(qPrintable(engine + QStringLiteral("placeholder keeps the dialog open but stores")))
                << postgres << QStringLiteral("Mustermann") << false;
            QTest::newRow(qPrintable(engine + QStringLiteral("real surname closes")))
                << postgres << QStringLiteral("Schmitz") << true;
        }
    }

    void schliessen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, nachname);
        QFETCH(bool, erlaubt);
        auto db = neueHauptdatenbank(postgres);
        Einstellungen e(db);
        e.sysdat.edit();
        e.sysdat.setValue(QStringLiteral("FBNachname"), nachname);
        e.sysdat.setValue(QStringLiteral("FBOrt"), QStringLiteral("Kleve"));
        e.texte.edit();
        e.texte.setValue(QStringLiteral("Mahnung1Gruß"), QStringLiteral("Mit freundlichen Grüßen"));

        QCOMPARE(optionenZeilenSpeichern(&e.sysdat, &e.texte), erlaubt);
        QCOMPARE(e.sysdat.state(), kalvero::db::DatasetState::Browse);
        QCOMPARE(e.texte.state(), kalvero::db::DatasetState::Browse);
        QCOMPARE(db->scalar(QStringLiteral("SELECT FBOrt FROM sysdat")).toString(), QStringLiteral("Kleve"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT Mahnung1Gruß FROM TexteMahnungen")).toString(),
            QStringLiteral("Mit freundlichen Grüßen"));
    }

    // The dialog as the user meets it: the placeholder surname keeps it open with the
    // message, and what was typed is stored all the same.
    void dialogSchliessen_data()
    {
        schliessen_data();
    }

    void dialogSchliessen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, nachname);
        QFETCH(bool, erlaubt);
        Datenmodul modul(postgres);
        if (!modul.dm.tablesysdat->active())
            modul.dm.tablesysdat->open();
        RecordingMessageSink meldungen;
        ScopedMessageSink aktiv(meldungen);
        TOptionen dialog;
        dialog.show();
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("FBNachname"));
        auto *ort = dialog.findChild<QLineEdit *>(QStringLiteral("FBOrt"));
        QVERIFY(name && ort);
        QCOMPARE(name->text(), QStringLiteral("Mustermann"));
        name->selectAll();
        QTest::keyClicks(name, nachname);
        QTest::keyClicks(ort, QStringLiteral("Kleve"));

        QCOMPARE(dialog.close(), erlaubt);
        QCOMPARE(dialog.isVisible(), !erlaubt);
        QCOMPARE(
            meldungen.contains(QStringLiteral("Bitte tragen Sie Ihren Vor- und Nachnamen ein.")), !erlaubt);
        QCOMPARE(modul.db().scalar(QStringLiteral("SELECT FBOrt FROM sysdat")).toString(),
            QStringLiteral("Kleve"));
        QCOMPARE(modul.db().scalar(QStringLiteral("SELECT FBNachname FROM sysdat")).toString(), nachname);
    }

    // Without a connection the rows are closed: closing touches nothing and is allowed.
    void schliessenOhneVerbindung()
    {
        auto db = neueHauptdatenbank(false);
        TableDataset sysdat(db);
        sysdat.setTableName(QStringLiteral("sysdat"));
        QVERIFY(optionenZeilenSpeichern(&sysdat, nullptr));
        QVERIFY(optionenZeilenSpeichern(nullptr, nullptr));
        QCOMPARE(sysdat.state(), kalvero::db::DatasetState::Inactive);
        QCOMPARE(db->scalar(QStringLiteral("SELECT FBNachname FROM sysdat")).toString(),
            QStringLiteral("Mustermann"));
    }

    // The reminder tick reads the run's flag each minute: switching it off takes effect
    // at the next tick without a restart, and the ini remembers it.
    void schalter_data()
    {
        QTest::addColumn<bool>("hinweisfenster");
        QTest::addColumn<bool>("callmonitor");
        QTest::addColumn<bool>("smiley");
        QTest::newRow("reminder pop-up off") << false << true << true;
        QTest::newRow("reminder pop-up on, smileys off") << true << false << false;
    }

    void schalter()
    {
        QFETCH(bool, hinweisfenster);
        QFETCH(bool, callmonitor);
        QFETCH(bool, smiley);
        const QString datei
            = kalvero::test::freshDir(QStringLiteral("ini")) + QStringLiteral("/Aktualisierung.INI");
        Programmwerte werte;
        werte.hinweisfenstertermine = !hinweisfenster;
        werte.starteostrelcallmonitor = !callmonitor;
        {
            Einstellungsini ini(datei);
            optionenSchalterSchreiben(ini, werte, { smiley, hinweisfenster, callmonitor });
        }
        QCOMPARE(werte.hinweisfenstertermine, hinweisfenster);
        QCOMPARE(werte.starteostrelcallmonitor, callmonitor);
        const Einstellungsini wieder(datei);
        QCOMPARE(wieder.lesen(einstellung::hinweisfenstertermine()), hinweisfenster);
        QCOMPARE(wieder.lesen(einstellung::starteostrelcallmonitor()), callmonitor);
        QCOMPARE(wieder.lesen(einstellung::smiley()), smiley);

        Optionenschalter gezeigt { smiley, !hinweisfenster, !callmonitor };
        optionenSchalterLesen(werte, gezeigt);
        QCOMPARE(gezeigt.hinweisfenster, hinweisfenster);
        QCOMPARE(gezeigt.callmonitor, callmonitor);
    }
};

QTEST_MAIN(TestOptionen)
#include "tst_optionen.moc"
