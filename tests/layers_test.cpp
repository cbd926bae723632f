// The layers of src/ and what each may include. Bottom up:
//   common (the base, no database) < db < services < subsystem logic
//   < kit (the widget kit) < screens (src/<subsystem>/ui/) < app (entry, main window, wiring).
// cli/ is the other program entry: it may include logic and services, never
// the kit or a screen. Subsystem logic folders may include each other without
// a cycle; a screen never includes another subsystem's screen.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace {

enum Layer { Base = 0, Data = 1, Services = 2, Logic = 3, Kit = 4, Screens = 5, Entry = 6 };

struct SourceFile {
    QString path;  // relative to src/, e.g. "fees/ui/frm_showsf.cpp"
    QString text;
    QStringList includes;  // the "…" includes, resolved relative to src/ where they exist
};

const char* layerName(Layer l) {
    static const char* names[] = {"common", "db", "services", "logic", "kit", "ui", "app/cli"};
    return names[l];
}

QString folderOf(const QString& path) { return path.section(QLatin1Char('/'), 0, 0); }
bool isScreen(const QString& path) { return path.section(QLatin1Char('/'), 1, 1) == QLatin1String("ui") && path.count(QLatin1Char('/')) >= 2; }

Layer layerOf(const QString& path) {
    const QString top = folderOf(path);
    if (top == QLatin1String("common")) return Base;
    if (top == QLatin1String("db")) return Data;
    if (top == QLatin1String("services")) return Services;
    if (top == QLatin1String("kit")) return Kit;
    if (top == QLatin1String("app") || top == QLatin1String("cli")) return Entry;
    // Every other folder is a subsystem: its logic, and its screens under ui/.
    return isScreen(path) ? Screens : Logic;
}

QString srcDir() { return xm::test::sourceDir() + QStringLiteral("/src/"); }

// Every .cpp and .h under src/, with its quoted includes.
const QVector<SourceFile>& sources() {
    static const QVector<SourceFile> files = [] {
        QVector<SourceFile> out;
        const QString root = srcDir();
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext()) paths << QDir(root).relativeFilePath(it.next());
        paths.sort();
        static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                                QRegularExpression::MultilineOption);
        const QSet<QString> known(paths.begin(), paths.end());
        for (const QString& p : paths) {
            QFile f(root + p);
            if (!f.open(QIODevice::ReadOnly)) continue;
            SourceFile s{p, QString::fromUtf8(f.readAll()), {}};
            for (auto m = include.globalMatch(s.text); m.hasNext();) {
                const QString name = m.next().captured(1);
                // Includes name the file from src/; a name beside the file is taken too.
                const QString beside = QDir::cleanPath(p.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/') + name);
                if (known.contains(name)) s.includes << name;
                else if (known.contains(beside)) s.includes << beside;
            }
            out << s;
        }
        return out;
    }();
    return files;
}

// Why from may not include to; empty when it may.
QString refusal(const QString& from, const QString& to) {
    const Layer lf = layerOf(from), lt = layerOf(to);
    const QString ff = folderOf(from), ft = folderOf(to);
    if (ft == QLatin1String("cli") && ff != QLatin1String("cli")) return QStringLiteral("includes the command-line program");
    if (ft == QLatin1String("app") && ff != QLatin1String("app")) return QStringLiteral("includes the program entry");
    if (ff == QLatin1String("cli") && (lt == Kit || lt == Screens))
        return QStringLiteral("the command-line program includes a widget (%1)").arg(QLatin1String(layerName(lt)));
    if (lf != Entry && lt > lf)
        return QStringLiteral("%1 includes the higher layer %2").arg(QLatin1String(layerName(lf)), QLatin1String(layerName(lt)));
    if (lf == Screens && lt == Screens && ff != ft) return QStringLiteral("a screen includes another subsystem's screen");
    return {};
}

TEST(Layers, NoIncludeFromALowerLayerToAHigherOne) {
    ASSERT_GT(sources().size(), 100) << "the sources were not found under " << srcDir().toStdString();
    QStringList wrong;
    for (const SourceFile& s : sources())
        for (const QString& inc : s.includes) {
            const QString why = refusal(s.path, inc);
            if (!why.isEmpty()) wrong << QStringLiteral("src/%1 includes \"%2\": %3").arg(s.path, inc, why);
        }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

// A cycle in a graph of names, as "a -> b -> a"; empty when there is none.
QStringList findCycle(const QMap<QString, QSet<QString>>& edges) {
    QHash<QString, int> state;  // 0 new, 1 on the path, 2 done
    QStringList path;
    QStringList found;
    std::function<bool(const QString&)> visit = [&](const QString& n) {
        state[n] = 1;
        path << n;
        const QSet<QString> out = edges.value(n);
        QStringList next(out.begin(), out.end());
        next.sort();
        for (const QString& m : next) {
            if (state.value(m) == 1) {
                found = path.mid(path.indexOf(m));
                found << m;
                return true;
            }
            if (state.value(m) == 0 && visit(m)) return true;
        }
        path.removeLast();
        state[n] = 2;
        return false;
    };
    QStringList nodes = edges.keys();
    for (const QString& n : nodes)
        if (state.value(n) == 0 && visit(n)) return found;
    return {};
}

TEST(Layers, NoIncludeCycle) {
    QMap<QString, QSet<QString>> files;    // file -> files it includes
    QMap<QString, QSet<QString>> folders;  // logic folder -> logic folders its files include
    QMap<QString, QString> example;        // "a>b" -> a file include that makes the arrow
    for (const SourceFile& s : sources())
        for (const QString& inc : s.includes) {
            if (inc == s.path) continue;
            files[s.path].insert(inc);
            const QString a = folderOf(s.path), b = folderOf(inc);
            if (layerOf(s.path) == Logic && layerOf(inc) == Logic && a != b) {
                folders[a].insert(b);
                example.insert(a + QLatin1Char('>') + b, QStringLiteral("src/%1 includes \"%2\"").arg(s.path, inc));
            }
        }
    const QStringList fileCycle = findCycle(files);
    EXPECT_TRUE(fileCycle.isEmpty()) << "files include each other: " << fileCycle.join(QStringLiteral(" -> ")).toStdString();
    const QStringList folderCycle = findCycle(folders);
    QStringList arrows;
    for (int i = 0; i + 1 < folderCycle.size(); ++i) arrows << example.value(folderCycle[i] + QLatin1Char('>') + folderCycle[i + 1]);
    EXPECT_TRUE(folderCycle.isEmpty()) << "logic folders include each other: "
                                       << folderCycle.join(QStringLiteral(" -> ")).toStdString() << "\n"
                                       << arrows.join(QLatin1Char('\n')).toStdString();
}

// The checker itself: a table of arrows it must refuse and arrows it must allow.
TEST(Layers, RefusesWhatLiesAbove) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"common/clock.cpp", "db/database.h", false},
        {"db/schema.cpp", "users/password.h", false},
        {"db/schema.cpp", "common/passwordhash.h", true},
        {"services/head.cpp", "db/database.h", true},
        {"fees/payments.cpp", "services/session.h", true},
        {"fees/payments.cpp", "children/childlist.h", true},
        {"fees/payments.cpp", "kit/gridtools.h", false},
        {"kit/gridtools.cpp", "fees/payments.h", true},
        {"kit/navigation.cpp", "app/wiring.h", false},
        {"children/ui/frm_showye.cpp", "kit/navigation.h", true},
        {"vehicles/ui/frm_clgl.cpp", "goods/ui/frm_wpgl.h", false},
        {"children/ui/frm_showye.cpp", "children/ui/frm_yeedit.h", true},
        {"app/wiring.cpp", "vehicles/ui/frm_clgl.h", true},
        {"cli/cmd_fees.cpp", "fees/feeengine.h", true},
        {"cli/cmd_fees.cpp", "kit/gridtools.h", false},
        {"cli/cmd_fees.cpp", "fees/ui/frm_showsf.h", false},
        {"fees/payments.cpp", "cli/cli.h", false},
        {"kit/restart.cpp", "app/appstart.h", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(QString::fromLatin1(c.from), QString::fromLatin1(c.to)).isEmpty(), c.allowed)
            << c.from << " -> " << c.to;
    QMap<QString, QSet<QString>> cyclic{{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}};
    EXPECT_EQ(findCycle(cyclic).join(QLatin1Char('>')), QStringLiteral("a>b>c>a"));
    QMap<QString, QSet<QString>> acyclic{{"a", {"b", "c"}}, {"b", {"c"}}};
    EXPECT_TRUE(findCycle(acyclic).isEmpty());
}

// Where a line outside comments and strings holds pattern: "path:line: text".
QStringList occurrences(const QRegularExpression& pattern, const QSet<QString>& exempt = {}) {
    QStringList out;
    for (const SourceFile& s : sources()) {
        if (exempt.contains(s.path)) continue;
        const QStringList lines = s.text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
            if (pattern.match(code).hasMatch()) out << QStringLiteral("src/%1:%2: %3").arg(s.path).arg(i + 1).arg(lines[i].trimmed());
        }
    }
    return out;
}

// Hooks kept in function-static std::function objects are process-wide state
// that tests must reset by hand; what a screen needs comes with the session.
TEST(Layers, NoFunctionStaticHooks) {
    const QStringList found = occurrences(QRegularExpression(QStringLiteral(R"(\bstatic\s+std::function\b)")));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The process-wide state is reached only by the program entry and the wiring,
// which hand the session on.
TEST(Layers, NoAppOutsideEntry) {
    const QStringList found = occurrences(QRegularExpression(QStringLiteral(R"((?<![\w.>])app\(\))")),
                                          {QStringLiteral("app/main.cpp"), QStringLiteral("app/wiring.cpp"), QStringLiteral("app/wiring.h")});
    EXPECT_TRUE(found.isEmpty()) << found.size() << " uses:\n" << found.join(QLatin1Char('\n')).toStdString();
}

// The messenger, the clock and the outside services belong to a session:
// nothing sets them for the whole process, so no test has to put them back.
TEST(Layers, NoProcessWideMessengerClockOrTestSeam) {
    const struct {
        const char* what;
        const char* pattern;
        const char* exempt = "";  // the one file that may hold it
    } rules[] = {
        // The session declares its own messenger().
        {"a process-wide messenger", R"(\bsetMessenger\b|(?<![\w.>])messenger\(\))", "services/session.h"},
        {"a process-wide clock", R"(\bClock::(set|fix|now|today)\b)"},
        {"a process-wide today of the database", R"(\bsetToday\b|\bDatabase::today\b)"},
        {"a process-wide test seam",
         R"(\b(setRestartActions|setSaveFileNameOverride|setChartFileNameOverride|setAnnouncementObserver|kidsGridPreviewer)\b)"},
        // A hook kept at namespace scope (the code does not indent inside a
        // namespace): a std::function or function pointer variable.
        {"a hook at namespace scope",
         R"(^(static\s+)?(inline\s+)?(std::function<[^;]*>\s+\w+\s*[={;]|\w[\w:]*\s*\(\s*\*\s*\w+\s*\)\s*\())"},
    };
    for (const auto& r : rules) {
        const QStringList found =
            occurrences(QRegularExpression(QString::fromLatin1(r.pattern)), {QString::fromLatin1(r.exempt)});
        EXPECT_TRUE(found.isEmpty()) << r.what << ":\n" << found.join(QLatin1Char('\n')).toStdString();
    }
}

// The rules above catch what they are meant to and let the session's own
// members through.
TEST(Layers, TheGlobalRulesTellTheSessionsOwnFromAProcessWideOne) {
    const struct {
        const char* pattern;
        const char* line;
        bool caught;
    } cases[] = {
        {R"(\bsetMessenger\b|(?<![\w.>])messenger\(\))", "    setMessenger(&gui);", true},
        {R"(\bsetMessenger\b|(?<![\w.>])messenger\(\))", "    showMessage(messenger(), text, caption);", true},
        {R"(\bsetMessenger\b|(?<![\w.>])messenger\(\))", "    showMessage(session_.messenger(), text, caption);", false},
        {R"(\bsetMessenger\b|(?<![\w.>])messenger\(\))", "    showMessage(a->messenger(), text, caption);", false},
        {R"(\bClock::(set|fix|now|today)\b)", "    Clock::set(QDateTime());", true},
        {R"(\bClock::(set|fix|now|today)\b)", "    const QDate d = session.clock.today();", false},
        {R"(^(static\s+)?(inline\s+)?(std::function<[^;]*>\s+\w+\s*[={;]|\w[\w:]*\s*\(\s*\*\s*\w+\s*\)\s*\())",
         "std::function<void(const QString&)> g_observer;", true},
        {R"(^(static\s+)?(inline\s+)?(std::function<[^;]*>\s+\w+\s*[={;]|\w[\w:]*\s*\(\s*\*\s*\w+\s*\)\s*\())",
         "bool (*g_start)(const QString&) = nullptr;", true},
        {R"(^(static\s+)?(inline\s+)?(std::function<[^;]*>\s+\w+\s*[={;]|\w[\w:]*\s*\(\s*\*\s*\w+\s*\)\s*\())",
         "    std::function<void()> quit;", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QRegularExpression(QString::fromLatin1(c.pattern)).match(QString::fromLatin1(c.line)).hasMatch(), c.caught)
            << c.line;
}

}  // namespace
