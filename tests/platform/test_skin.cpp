/*
 * Checks the skin module: the numbered style sheets, applying them to the application, what they
 * may style, and the library file that carries them. init clears the application style sheet
 * before every test, so no test inherits the previous one's skin. Skins run from 1 to skinCount.
 * Numbers outside that range give an empty sheet, and applying one leaves the current sheet as it
 * was. ensureSkinLibrary writes the library into an existing folder only when no file is there,
 * and the library bytes are a JSON document listing every skin's number and sheet.
 */
#include "skin.h"
#include "testfiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class TestSkin final : public QObject
{
    Q_OBJECT

private slots:
    void init() { qApp->setStyleSheet(QString()); }

    void thirtyThreeDistinctSkins()
    {
        // A set drops duplicates, so its size equals the skin count only if no two skins share a
        // sheet.
        QSet<QString> sheets;
        for (int number = 1; number <= skinCount; ++number) {
            const QString sheet = skinStyleSheet(number);
            QVERIFY2(!sheet.isEmpty(), qPrintable(QStringLiteral("skin %1").arg(number)));
            sheets.insert(sheet);
        }
        // Both the constant and the number of distinct sheets must be 33.
        QCOMPARE(skinCount, 33);
        QCOMPARE(sheets.size(), 33);
    }

    void outOfRangeSkinsAreEmpty_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1;
        // 34 is one past the last skin.
        QTest::newRow("34") << 34;
        QTest::newRow("huge") << 1'000'000;
    }
    void outOfRangeSkinsAreEmpty()
    {
        QFETCH(int, number);
        QVERIFY(skinStyleSheet(number).isEmpty());
    }

    void applySkinSetsTheApplicationSheet()
    {
        applySkin(loginSkinNumber);
        QVERIFY(!qApp->styleSheet().isEmpty());
        // The login skin must be skin 13, and its sheet names that font family.
        QCOMPARE(qApp->styleSheet(), skinStyleSheet(13));
        QVERIFY(qApp->styleSheet().contains(QLatin1String("WenQuanYi Micro Hei")));
    }

    void outOfRangeApplyChangesNothing_data() { outOfRangeSkinsAreEmpty_data(); }
    void outOfRangeApplyChangesNothing()
    {
        QFETCH(int, number);
        // Skin 7 is applied first so there is a non-empty sheet whose survival can be seen.
        // Starting from init's empty sheet, a wrong change to empty would go unnoticed.
        applySkin(7);
        const QString before = qApp->styleSheet();
        applySkin(number);
        QCOMPARE(qApp->styleSheet(), before);
    }

    // Grids paint their own cell and header colours, and a rule per view item would be looked up
    // for every cell of a large table: no skin has a rule for tables, headers or their items.
    void noSkinStylesItemViews()
    {
        for (int number = 1; number <= skinCount; ++number) {
            QString sheet = skinStyleSheet(number);
            // The one list a skin may style is a combo box's pop-up.
            sheet.remove(QStringLiteral("QComboBox QAbstractItemView"));
            for (const char* selector :
                 {"QAbstractItemView", "QTableView", "QHeaderView", "QTreeView", "QListView"})
                QVERIFY2(
                    !sheet.contains(QLatin1String(selector)),
                    qPrintable(QStringLiteral("skin %1 styles %2").arg(number).arg(QLatin1String(selector))));
            // A QWidget rule is also refused when its body sets a background or a color: property.
            // Such a rule starts the sheet or follows a space, comma or closing brace, and it
            // reaches every widget, grids included.
            QVERIFY(!sheet.contains(
                QRegularExpression(QStringLiteral("(^|[\\s,}])QWidget\\s*\\{[^}]*(background|color\\s*:)"))));
        }
    }

    void gridCellColoursSurviveEverySkin()
    {
        QStandardItemModel model(3, 3);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                model.setItem(row, column, new QStandardItem(QStringLiteral("格")));
        // Only the middle cell gets this background, so the pixel read below can only come from
        // the item's own colour.
        const QColor cellColour(0x12, 0xc4, 0x3a);
        model.item(1, 1)->setBackground(cellColour);
        QTableView view;
        view.setModel(&model);
        view.resize(400, 200);
        for (int number = 1; number <= skinCount; ++number) {
            applySkin(number);
            view.show();
            const QRect cell = view.visualRect(model.index(1, 1));
            // Takes a point 3 pixels inside the cell's top-left corner, clear of the grid lines.
            // It is mapped from viewport to view coordinates because grab paints the whole view.
            const QPoint inside = view.viewport()->mapTo(&view, cell.topLeft() + QPoint(3, 3));
            const QImage image = view.grab().toImage();
            // The same view is repainted under each skin in turn, and the pixel must still be the
            // item's background.
            QCOMPARE(image.pixelColor(inside), cellColour);
        }
    }

    // The arrows are resources of the library that carries the skins; a lost resource would leave
    // every drop-down list without its arrow.
    void everyArrowTheSkinsNameLoads()
    {
        // Captures resource paths that start with ':/' inside url(...) in a sheet.
        const QRegularExpression image(QStringLiteral("url\\((:/[^)]+)\\)"));
        int images = 0;
        for (int number = 1; number <= skinCount; ++number) {
            for (const QRegularExpressionMatch& match : image.globalMatch(skinStyleSheet(number))) {
                // A null pixmap means the resource could not be loaded. The message names the
                // path.
                QVERIFY2(!QPixmap(match.captured(1)).isNull(), qPrintable(match.captured(1)));
                ++images;
            }
        }
        // The count is over all skins, so this asks for at least as many images as skins, not one
        // in each.
        QVERIFY(images >= skinCount);
    }

    void libraryWrittenWhenMissing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("SkinH_EL.dll"));
        ensureSkinLibrary(dir.path());
        QVERIFY(QFileInfo::exists(path));
        const QByteArray written = readAll(path);
        // The written file must match the library image byte for byte.
        QCOMPARE(written, skinLibraryImage());
        // On Windows the file is marked hidden; elsewhere there is no such attribute for it.
#ifdef Q_OS_WIN
        QVERIFY(QFileInfo(path).isHidden());
#endif
    }

    void libraryHoldsTheSkinSet()
    {
        const QJsonDocument document = QJsonDocument::fromJson(skinLibraryImage());
        QVERIFY(document.isObject());
        const QJsonArray skins = document.object().value(QStringLiteral("skins")).toArray();
        QCOMPARE(skins.size(), skinCount);
        for (int i = 0; i < skins.size(); ++i) {
            const QJsonObject skin = skins.at(i).toObject();
            QCOMPARE(skin.value(QStringLiteral("number")).toInt(), i + 1);
            QCOMPARE(skin.value(QStringLiteral("styleSheet")).toString(), skinStyleSheet(i + 1));
        }
    }

    void existingLibraryLeftUnchanged_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // Any file already present is kept unchanged, whether it holds foreign bytes, is empty, or
        // has an earlier format.
        QTest::newRow("foreign bytes") << QByteArrayLiteral("MZ\x90\x00\x03 not ours");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("older library") << QByteArray(R"({"format":"Tavrelbook skin library","version":0})");
    }
    void existingLibraryLeftUnchanged()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("SkinH_EL.dll"));
        QVERIFY(writeFile(path, contents));
        ensureSkinLibrary(dir.path());
        QCOMPARE(readAll(path), contents);
    }

    void unwritableDirectoryIsSilent()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString missing = dir.filePath(QStringLiteral("no/such/folder"));
        // The folder does not exist. The call returns nothing, and the only check is that no
        // library file appears there.
        ensureSkinLibrary(missing);
        QVERIFY(!QFileInfo::exists(missing + QStringLiteral("/SkinH_EL.dll")));
    }
};

QTEST_MAIN(TestSkin)
#include "test_skin.moc"
