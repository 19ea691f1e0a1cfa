/*
 * Runs the shell helper and the application itself as child processes and judges them from
 * outside: by the lines they print, how they exit and the files they leave. The fixture gives each
 * test a temporary home and points the child's environment into it, while launches within one test
 * share that home, so a later one meets what an earlier one stored. A typical test starts a child,
 * collects output until a known line appears, asks for the quit with a stop file or a signal, and
 * compares the lines that follow. Settings are read back from disk by a separate Python process,
 * which shows what was really written rather than what the child holds in memory.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>

namespace ShellTests {

// Writes the bytes to a new file at the path; answers whether all were written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // A short write and the -1 of a failed one both differ from the size, so either gives false.
    // The file closes on return, so a child started afterwards finds the whole content.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the shell helper in a home of its own (see ShellHelper.cc).
class ShellTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no child is started with a
    // half-made home.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // mkpath also creates missing parents, so ".local/share" makes ".local" on the way. The
        // Python writer of the defaults relies on ".config" being there, as open() creates no
        // folders.
        for (const char *folder : {".config", ".local/share", ".cache", ".local/state", "run"})
            ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
        // The XDG rules want the runtime folder accessible to its owner alone, and Qt checks this
        // when it looks the folder up.
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Builds on the inherited environment, so search paths and the like still reach the child, and
    // overrides what would lead it to the user's real folders. Each call returns a fresh object: a
    // test can insert its own variables without affecting a later launch.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        env.insert("XDG_STATE_HOME", home.filePath(".local/state"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        // The offscreen platform lets windows and alerts exist without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("MORAVEL_INSTANCE", home.filePath("run/instance"));
        // This must stay the same path that launchOnce(), launchUntilAlert() and the tests create
        // to ask for a quit.
        env.insert("MORAVEL_STOP_FILE", home.filePath("stop"));
        // A value set in the developer's shell would otherwise be inherited. The test of the real
        // program sets it again on purpose.
        env.remove("NSDebugEnabled");
        return env;
    }

    void start(QProcess &helper, const QStringList &arguments) const { start(helper, arguments, environment()); }
    // The environment has to be set before start(), as a running process no longer takes it. The
    // ASSERT ends only this function, not the calling test, so after a failed start the caller
    // goes on and fails at its own wait.
    void start(QProcess &helper, const QStringList &arguments, const QProcessEnvironment &env) const
    {
        helper.setProcessEnvironment(env);
        // The helper is looked up beside the test binary, so both have to be built into the same
        // folder.
        helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/ShellHelper"));
        helper.setArguments(arguments);
        helper.start();
        ASSERT_TRUE(helper.waitForStarted(30000));
    }

    // One launch that quits as soon as it has started; its output lines.
    QStringList launchOnce(const QStringList &arguments = {})
    {
        // The stop file is there before the helper starts, so no timing between the two processes
        // matters. An empty file is enough.
        QFile stop(home.filePath("stop"));
        EXPECT_TRUE(stop.open(QIODevice::WriteOnly));
        stop.close();
        QProcess helper;
        start(helper, QStringList{QStringLiteral("launch")} + arguments);
        EXPECT_TRUE(helper.waitForFinished(60000));
        // This tells a crash from a regular exit but leaves the exit code unchecked; callers that
        // care look for the line "ended 0".
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << helper.readAllStandardError().toStdString();
        // Left in place, the file would also stop the next launch in this home, even one that is
        // meant to keep running.
        QFile::remove(home.filePath("stop"));
        return outputLines(helper.readAllStandardOutput());
    }

    // The helper's lines, without the separators that the trace log writes to standard output.
    static QStringList outputLines(const QByteArray &output)
    {
        // Dropping empty parts removes blank lines and the empty piece after the last newline:
        // "ready\n\nquitting\n" gives two lines.
        QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeAll(QStringLiteral("----------------"));
        return lines;
    }

    // Builds the path without creating anything. SetUp() makes just ".local/share", so a test that
    // puts a file here before the first launch has to create the application's folder itself.
    QString supportFile(const QString &name) const
    {
        return home.filePath(QStringLiteral(".local/share/com.halvern.Moravel/") + name);
    }

    // Writes the stored defaults of the helper's home with Python's plistlib, as an outside
    // writer of the file would.
    void storeDefaults(const QString &pythonDictionary)
    {
        // The dictionary text becomes part of the Python source, so it must be a Python literal
        // (True, not true), while the path travels as an argument and needs no quoting. The file
        // is replaced whole, so this belongs before the launch that should read it.
        const QString path = home.filePath(".config/com.halvern.Moravel.plist");
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import plistlib,sys; plistlib.dump(%1, open(sys.argv[1], 'wb'))").arg(pythonDictionary), path});
        ASSERT_TRUE(python.waitForFinished(30000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }

    // Keeps the order and gives an empty list without a match, so comparing the result with a
    // one-element list also proves that no second such line was printed.
    static QStringList linesStartingWith(const QStringList &lines, const QString &prefix)
    {
        QStringList found;
        for (const QString &line : lines)
            if (line.startsWith(prefix))
                found << line;
        return found;
    }

    // Reads the output until the text appears (30 s at most); answers whether it did.
    static bool readUntil(QProcess &helper, QByteArray &output, const QByteArray &text)
    {
        // 300 waits of 100 ms make the 30 s. Searching the whole buffer finds a text that arrived
        // in two pieces. A text already in the buffer ends the loop without reading, so a second
        // occurrence can't be awaited with the same buffer. Output after the text may be in the
        // buffer too, hence callers append the rest instead of starting anew.
        for (int i = 0; i < 300 && !output.contains(text); ++i) {
            helper.waitForReadyRead(100);
            output += helper.readAllStandardOutput();
        }
        return output.contains(text);
    }

    // The stored setting, read with Python's plistlib as an outside reader of the file would;
    // "(none)" without it or without the file.
    QByteArray storedSetting(const QString &key) const
    {
        // Python prints the value as text, so the number 48 comes back as "48" and is compared as
        // bytes. A missing file counts as an empty dictionary, which makes both cases "(none)".
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import plistlib,sys,os\n"
                                     "p=sys.argv[1]\n"
                                     "d=plistlib.load(open(p,'rb')) if os.path.exists(p) else {}\n"
                                     "print(d.get(sys.argv[2], '(none)'))"),
                      home.filePath(".config/com.halvern.Moravel.plist"), key});
        EXPECT_TRUE(python.waitForFinished(30000));
        return python.readAllStandardOutput().trimmed();
    }

    // The lines a quit that went through ends with: the stores asked, the usage session stopped.
    static QStringList quitSequence()
    {
        // The order matters, as tests compare it as a whole list: both stores are asked before the
        // usage session stops, and "ended 0" comes last.
        return {QStringLiteral("step: runLogStoreShouldTerminate"), QStringLiteral("step: activityStoreShouldTerminate"),
                QStringLiteral("step: stopUsageSession"), QStringLiteral("ended 0")};
    }

    // The lines after the line, without the document lists (documents leave them as they close).
    static QStringList linesAfter(const QStringList &lines, const QString &line)
    {
        // The line must match in full, and its first occurrence counts. With "ready", "documents:
        // x", "quitting" and the line "ready", the result is just "quitting". If the line is
        // missing the result is empty, so a comparison with a non-empty list fails instead of
        // passing by accident.
        const qsizetype at = lines.indexOf(line);
        QStringList after = at < 0 ? QStringList() : lines.mid(at + 1);
        after.removeIf([](const QString &each) { return each.startsWith(QStringLiteral("documents:")); });
        return after;
    }

    // A launch that quits once it has shown an alert (or after 30 s); its output lines.
    QStringList launchUntilAlert(const QStringList &arguments = {})
    {
        QProcess helper;
        start(helper, QStringList{QStringLiteral("launch")} + arguments);
        QByteArray output;
        // EXPECT rather than ASSERT: without an alert the helper still has to be stopped and its
        // output collected below.
        EXPECT_TRUE(readUntil(helper, output, "alert: ")) << output.toStdString();
        // A second alert would follow within a second.
        for (int i = 0; i < 10; ++i) {
            helper.waitForReadyRead(100);
            output += helper.readAllStandardOutput();
        }
        // The stop file is created only now, since one present from the start could end the helper
        // before the alert appears.
        QFile stop(home.filePath("stop"));
        EXPECT_TRUE(stop.open(QIODevice::WriteOnly));
        stop.close();
        EXPECT_TRUE(helper.waitForFinished(60000));
        output += helper.readAllStandardOutput();
        QFile::remove(home.filePath("stop"));
        return outputLines(output);
    }

    // A first launch stores what a launch stores once (the migrated defaults, the day's version
    // check), so that a later launch writes its settings only when it quits.
    void launchFirst()
    {
        const QStringList lines = launchOnce();
        ASSERT_TRUE(lines.contains(QStringLiteral("ended 0"))) << lines.join('\n').toStdString();
    }

    // GoogleTest builds a new fixture for each test, so this folder is new each time and is
    // deleted with it. QProcess objects local to a test body go first, and their destructor kills
    // a child still running, so the folder isn't removed under a live process.
    QTemporaryDir home;
};

TEST_F(ShellTest, aFirstLaunchWritesTheDefaultDocumentInOrderAndTheNextLaunchReopensIt)
{
    // The switch is passed twice, and the expected "awakeFromNib" line reports 2.
    const QStringList first = launchOnce({QStringLiteral("-HVRunTests"), QStringLiteral("-HVRunTests")});
    const QString defaultDocument = supportFile(QStringLiteral("Moravel.trail"));
    // The whole list is compared, so an extra, missing or swapped step fails. Note that the
    // document is written before the first "documents:" line, and "ready" comes after both.
    const QStringList expected{
        QStringLiteral("step: initialize"),
        QStringLiteral("step: awakeFromNib tests 2"),
        QStringLiteral("step: installCrashReporter"),
        QStringLiteral("step: updaterDelegate"),
        QStringLiteral("step: startUsageSession"),
        QStringLiteral("step: checkMigrationOfDiaryModel"),
        QStringLiteral("step: altitudeCoordinator with the track network"),
        QStringLiteral("step: route document made"),
        QStringLiteral("step: document written"),
        QStringLiteral("documents: ") + defaultDocument,
        QStringLiteral("ready"),
        QStringLiteral("quitting"),
        QStringLiteral("step: runLogStoreShouldTerminate"),
        QStringLiteral("step: activityStoreShouldTerminate"),
        QStringLiteral("step: stopUsageSession"),
        QStringLiteral("ended 0"),
    };
    EXPECT_EQ(first, expected);
    // Start-up opened the track network's store in the support folder.
    EXPECT_TRUE(QFileInfo::exists(supportFile(QStringLiteral("TrailNetworkStore.sqlite"))));
    QFile written(defaultDocument);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("route document\n"));
    written.close();

    // Launched without arguments in the same home: a single "documents:" line with the same path
    // shows that the stored document came back and nothing was opened beside it.
    const QStringList second = launchOnce();
    EXPECT_EQ(linesStartingWith(second, QStringLiteral("documents:")), QStringList{QStringLiteral("documents: ") + defaultDocument});
    // The defaults were migrated and stored at the first start: the street style is the standard
    // map, as the fine-line style ships without its style.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                 "print(d['MRPreferencesVersion'], d['MRMapOpenStreetMapTileSource'])"),
                  home.filePath(".config/com.halvern.Moravel.plist")});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("11 geosource.openstreetmap.mapnik"));
}

TEST_F(ShellTest, aTerminationSignalQuitsInOrderAndTheChangedSettingIsThereAfterRestart)
{
    // Without this, start-up itself would write the settings file, and the check that the change
    // is still in memory alone could fail.
    launchFirst();
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // On Linux SIGTERM is 15 and SIGINT is 2, so the values are 185 and 172. As they differ,
        // the second round can't pass on what the first one stored in the same home.
        const QString value = QString::number(170 + signalNumber);
        QProcess helper;
        QProcessEnvironment env = environment();
        env.insert("MORAVEL_CHANGE_SETTING", QStringLiteral("HRMax=") + value);
        start(helper, {QStringLiteral("launch")}, env);
        QByteArray output;
        ASSERT_TRUE(readUntil(helper, output, "ready\n")) << output.toStdString();
        // Changed in memory only, until the quit writes it.
        EXPECT_NE(storedSetting(QStringLiteral("HRMax")), value.toUtf8());

        ::kill(pid_t(helper.processId()), signalNumber);
        ASSERT_TRUE(helper.waitForFinished(60000));
        output += helper.readAllStandardOutput();
        // A signal left to its default action would be reported as CrashExit, so this shows that
        // the signal was turned into a regular quit.
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0);
        // Unlike a quit asked for by the stop file, this one prints no "quitting" line, so the
        // sequence follows "ready" directly.
        EXPECT_EQ(linesAfter(outputLines(output), QStringLiteral("ready")), quitSequence()) << output.toStdString();
        EXPECT_EQ(storedSetting(QStringLiteral("HRMax")), value.toUtf8());

        // The next start reads it.
        const QStringList again = launchOnce();
        EXPECT_EQ(storedSetting(QStringLiteral("HRMax")), value.toUtf8());
        EXPECT_TRUE(again.contains(QStringLiteral("ended 0")));
    }
}

TEST_F(ShellTest, theProgramEndsCleanlyOnATerminationSignal)
{
    // This is the real application, not the helper, so there are no step lines to compare.
    // Progress is read from its log instead, and the result from the exit and the files left in
    // the home.
    QProcess program;
    QProcessEnvironment env = environment();
    env.insert("NSDebugEnabled", "YES"); // its log stays on standard error, for the failure message
    program.setProcessEnvironment(env);
    program.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/Moravel"));
    program.start();
    ASSERT_TRUE(program.waitForStarted(30000));
    QByteArray log;
    // The awaited text comes from the log, so the wait depends on the debug variable set above. It
    // is the same 30 s polling as readUntil(), but on standard error.
    for (int i = 0; i < 300 && !log.contains("open default document"); ++i) {
        program.waitForReadyRead(100);
        log += program.readAllStandardError();
    }
    ASSERT_TRUE(log.contains("open default document")) << log.toStdString();
    // Launching runs to its end (the document window shown) before the signal.
    moraveltest::runMainLoopFor(1000);
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    log += program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log.right(2000).toStdString();
    EXPECT_EQ(program.exitCode(), 0) << log.right(2000).toStdString();
    EXPECT_TRUE(QFileInfo::exists(supportFile(QStringLiteral("Moravel.trail"))));
    EXPECT_EQ(storedSetting(QStringLiteral("MRPreferencesVersion")), QByteArray("11"));
    EXPECT_TRUE(QFileInfo::exists(supportFile(QStringLiteral("RunLog.xml")))) << "the quit saves, even creates, the run log";
}

TEST_F(ShellTest, theQuitCommandAsksForAnEditedDocumentSavesItAndWritesTheSettings)
{
    QProcess helper;
    QProcessEnvironment env = environment();
    // The variables work together: one setting is changed, the document is edited so that the quit
    // has to ask, the quit comes through the menu, and the question is answered with Save.
    env.insert("MORAVEL_CHANGE_SETTING", QStringLiteral("HRRest=48"));
    env.insert("MORAVEL_EDIT_DOCUMENT", "1");
    env.insert("MORAVEL_STOP_BY", "menu");
    env.insert("MORAVEL_ANSWER", "Save");
    start(helper, {QStringLiteral("launch")}, env);
    QByteArray output;
    ASSERT_TRUE(readUntil(helper, output, "ready\n")) << output.toStdString();
    QFile stop(home.filePath("stop"));
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    stop.close();
    ASSERT_TRUE(helper.waitForFinished(60000));
    output += helper.readAllStandardOutput();
    EXPECT_EQ(helper.exitCode(), 0);
    // The alert's parts are joined by " | ", and the curly quotes match because outputLines()
    // decodes UTF-8. The document is written before the stores are asked, so a save that fails or
    // is cancelled can still stop the quit.
    const QStringList expected = QStringList{
        QStringLiteral("quitting"),
        QStringLiteral("alert: Do you want to save the changes made to the document \u201CMoravel.trail\u201D? | "
                       "Your changes will be lost if you don't save them."),
        QStringLiteral("step: document written"),
    } + quitSequence();
    EXPECT_EQ(linesAfter(outputLines(output), QStringLiteral("ready")), expected) << output.toStdString();
    EXPECT_EQ(storedSetting(QStringLiteral("HRRest")), QByteArray("48"));
}

TEST_F(ShellTest, cancellingTheSaveQuestionKeepsTheApplicationRunningAndWritesNothing)
{
    // The first launch gets the one-time writes out of the way. After it, a stored HRRest could
    // come only from the quit, which makes "(none)" below proof that the quit didn't go through.
    launchFirst();
    QProcess helper;
    QProcessEnvironment env = environment();
    env.insert("MORAVEL_CHANGE_SETTING", QStringLiteral("HRRest=51"));
    env.insert("MORAVEL_EDIT_DOCUMENT", "1");
    env.insert("MORAVEL_ANSWER", "Cancel");
    start(helper, {QStringLiteral("launch")}, env);
    QByteArray output;
    ASSERT_TRUE(readUntil(helper, output, "ready\n")) << output.toStdString();
    ::kill(pid_t(helper.processId()), SIGTERM);
    ASSERT_TRUE(readUntil(helper, output, "alert: Do you want to save")) << output.toStdString();
    // Waiting in vain for a second shows that the process lives on after the answer. The same
    // second gives a wrongly continued quit time to print its steps, which the next check would
    // find.
    EXPECT_FALSE(helper.waitForFinished(1000));
    output += helper.readAllStandardOutput();
    EXPECT_FALSE(output.contains("step: runLogStoreShouldTerminate")) << output.toStdString();
    EXPECT_EQ(storedSetting(QStringLiteral("HRRest")), QByteArray("(none)"));
    // The helper would answer Cancel to a further polite request too, so it is killed. The wait
    // makes sure it is gone before the home is deleted.
    helper.kill();
    helper.waitForFinished(30000);
}

TEST_F(ShellTest, closingTheLastDocumentWindowQuitsInOrder)
{
    QProcess helper;
    QProcessEnvironment env = environment();
    env.insert("MORAVEL_CHANGE_SETTING", QStringLiteral("HRMax=181"));
    env.insert("MORAVEL_STOP_BY", "close");
    // The stop file exists before the start, so the helper goes to its quit by itself, here by
    // closing the window. The comparison therefore begins after "quitting" rather than after
    // "ready".
    QFile stop(home.filePath("stop"));
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    stop.close();
    start(helper, {QStringLiteral("launch")}, env);
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QStringList lines = outputLines(helper.readAllStandardOutput());
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(linesAfter(lines, QStringLiteral("quitting")), quitSequence()) << lines.join('\n').toStdString();
    EXPECT_EQ(storedSetting(QStringLiteral("HRMax")), QByteArray("181"));
}

TEST_F(ShellTest, aDamagedDefaultDocumentIsToldOnceAndLeftAsItIsBesideANewDocument)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(supportFile(QStringLiteral("Moravel.trail"))).path()));
    QFile damaged(supportFile(QStringLiteral("Moravel.trail")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("damaged\n");
    damaged.close();

    const QStringList lines = launchUntilAlert();
    const QStringList alerts = linesStartingWith(lines, QStringLiteral("alert: "));
    ASSERT_EQ(alerts.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(alerts.first().contains(QStringLiteral("not a route document"))) << alerts.first().toStdString();
    // value(0) gives an empty string for an empty list, so a missing line fails the comparison
    // instead of stopping the test program.
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("documents:")).value(0), QStringLiteral("documents: (untitled)"));
    EXPECT_TRUE(lines.contains(QStringLiteral("ended 0")));
    // Read after the helper has ended, so this also covers the saving done during the quit.
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("damaged\n"));
}

TEST_F(ShellTest, aDamagedRouteDocumentHandedToTheApplicationSaysWhyItDidNotOpen)
{
    const QString broken = home.filePath("Broken.trail");
    ASSERT_TRUE(writeFile(broken, "damaged\n"));

    const QStringList lines = launchUntilAlert({broken});
    const QStringList alerts = linesStartingWith(lines, QStringLiteral("alert: "));
    ASSERT_EQ(alerts.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(alerts.first().contains(QStringLiteral("not a route document"))) << alerts.first().toStdString();
    // The application goes on with its default document.
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("documents:")).value(0),
              QStringLiteral("documents: ") + supportFile(QStringLiteral("Moravel.trail")));
}

TEST_F(ShellTest, theLastDocumentReopensWhileItExistsAndTheDefaultOneOtherwise)
{
    const QString last = home.filePath("Last.trail");
    ASSERT_TRUE(writeFile(last, "route document\n"));
    // Two substitutions follow each other: the path goes into the dictionary here, then
    // storeDefaults() puts the dictionary into its script. The version 11 is the one a migrated
    // launch stores.
    storeDefaults(QStringLiteral("{'MRPreferencesVersion': 11, 'MRAtStartupOpenLastDocument': True, "
                                 "'MRPathToLastOpenedDocument': '%1'}")
                      .arg(last));
    EXPECT_EQ(linesStartingWith(launchOnce(), QStringLiteral("documents:")), QStringList{QStringLiteral("documents: ") + last});

    // The settings still name the removed file, so the second launch has to notice by itself that
    // it is gone.
    QFile::remove(last);
    EXPECT_EQ(linesStartingWith(launchOnce(), QStringLiteral("documents:")),
              QStringList{QStringLiteral("documents: ") + supportFile(QStringLiteral("Moravel.trail"))});
}

TEST_F(ShellTest, filesHandedToTheApplicationOpenTheFirstRouteDocumentAlone)
{
    // All three files have the same content, so the choice rests on their names and order. The
    // first launch gets Run.gpx, One.trail, Two.trail and opens One.trail, although it isn't the
    // first argument.
    QStringList paths;
    for (const char *name : {"One.trail", "Two.trail", "Run.gpx"}) {
        QFile file(home.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("route document\n");
        paths << file.fileName();
    }
    // The first route document alone; nothing else is restored.
    EXPECT_EQ(linesStartingWith(launchOnce({paths[2], paths[0], paths[1]}), QStringLiteral("documents:")),
              QStringList{QStringLiteral("documents: ") + paths[0]});
    // Files without a route document come after a new document made for them; no document has
    // been saved on this installation yet, so that new document becomes the default document.
    const QStringList documents = linesStartingWith(launchOnce({paths[2]}), QStringLiteral("documents:"));
    ASSERT_FALSE(documents.isEmpty());
    // The line lists the documents separated by spaces, the default document before the handed
    // file. Only the first line's beginning is compared, as more lists may follow when documents
    // close.
    EXPECT_TRUE(documents.first().startsWith(QStringLiteral("documents: ") + supportFile(QStringLiteral("Moravel.trail"))
                                             + QLatin1Char(' ') + paths[2]))
        << documents.first().toStdString();
}

TEST_F(ShellTest, laterLaunchesHandTheirFilesAndLinksToTheRunningInstance)
{
    QProcess first;
    start(first, {QStringLiteral("launch")});
    QByteArray output;
    const auto waitFor = [&](const QByteArray &text) {
        for (int i = 0; i < 300 && !output.contains(text); ++i) {
            first.waitForReadyRead(100);
            output += first.readAllStandardOutput();
        }
        return output.contains(text);
    };
    // The first instance has to be up before the others start; otherwise one of them could become
    // the running instance itself.
    ASSERT_TRUE(waitFor("documents: ")) << output.toStdString();

    const QString linked = home.filePath("Run One.trail");
    QFile file(linked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("route document\n");
    file.close();

    // No stop file exists yet, so a later launch has to end on its own. Its whole output is
    // compared, which means that it printed nothing but "handed over" and took no start-up steps.
    const auto later = [&](const QStringList &arguments) {
        QProcess helper;
        start(helper, QStringList{QStringLiteral("launch")} + arguments);
        EXPECT_TRUE(helper.waitForFinished(60000));
        return helper.readAllStandardOutput().trimmed();
    };
    // Links of unknown file types and "db-" texts open nothing and ask nothing.
    EXPECT_EQ(later({QStringLiteral("moravix:/") + home.filePath("tool.sh")}), QByteArray("handed over"));
    EXPECT_EQ(later({QStringLiteral("db-12345")}), QByteArray("handed over"));
    // A link to a route document: its escapes are decoded and the user is asked first.
    EXPECT_EQ(later({QStringLiteral("moravix:/") + QString::fromUtf8(QUrl::toPercentEncoding(linked, "/"))}),
              QByteArray("handed over"));
    // Encoding leaves the slashes alone and turns the space into %20, so finding "Run One.trail"
    // with a real space shows that the running instance decoded the link.
    ASSERT_TRUE(waitFor("Run One.trail\n")) << output.toStdString();
    const QString text = QString::fromUtf8(output);
    EXPECT_TRUE(text.contains(QStringLiteral("alert: Open the file of this link?"))) << output.toStdString();
    // Checked after the third link has taken effect. The link to tool.sh was handed over earlier,
    // so a question about it would have had its chance to appear.
    EXPECT_FALSE(text.contains(QStringLiteral("tool.sh"))) << output.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("documents: ") + supportFile(QStringLiteral("Moravel.trail")) + QLatin1Char(' ') + linked))
        << output.toStdString();

    // A bare launch only brings the running instance forward.
    EXPECT_EQ(later({}), QByteArray("handed over"));

    QFile stop(home.filePath("stop"));
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    stop.close();
    ASSERT_TRUE(first.waitForFinished(60000));
    output += first.readAllStandardOutput();
    EXPECT_TRUE(output.contains("ended 0")) << output.toStdString();
}

TEST_F(ShellTest, anExceptionInASlotTimerOrBlockShowsTheAlertClearsUndoAndGoesOn)
{
    QProcess helper;
    // This mode ends by itself, without a stop file. The final "went on" shows that the program
    // survived all four exceptions, and "undo: no" in each alert line that nothing was left to
    // undo.
    start(helper, {QStringLiteral("exceptions")});
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QStringList lines = outputLines(helper.readAllStandardOutput());
    const QStringList expected{
        QStringLiteral("alert: An error occurred | thrown in a slot undo: no"),
        QStringLiteral("alert: An error occurred | thrown in a timer undo: no"),
        QStringLiteral("alert: An error occurred | thrown in a main-queue block undo: no"),
        QStringLiteral("alert: An error occurred | thrown in a pool block undo: no"),
        QStringLiteral("went on"),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(helper.exitCode(), 0);
}

} // namespace ShellTests

namespace ShellTests {

TEST_F(ShellTest, actionsForTargetsThatLackThemAreDroppedAgreeingPanelsOnlyHideAndTheReminderWaitsAWeek)
{
    QProcess helper;
    start(helper, {QStringLiteral("actions")});
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QStringList lines = outputLines(helper.readAllStandardOutput());
    // Both panels end up invisible and differ in the second number: the agreeing one is hidden
    // without closing (0), the refusing one is closed (1). The reminder count stays at 1 until
    // eight days, more than the week, have passed, and then becomes 2.
    const QStringList expected{
        QStringLiteral("dropped: 1"),
        QStringLiteral("debug: NSInternalInconsistencyException"),
        QStringLiteral("chain: 0"),
        QStringLiteral("agreeing panel visible: 0 closed: 0"),
        QStringLiteral("refusing panel visible: 0 closed: 1"),
        QStringLiteral("reminders: 1"),
        QStringLiteral("reminders after eight days: 2"),
    };
    EXPECT_EQ(lines, expected);
}

} // namespace ShellTests
