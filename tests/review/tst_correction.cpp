// Correcting recorded time without a window: a day's sessions beside its stored total, edits within a day and
// across days, deletes and sessions added by hand, each written with the totals it moves in one transaction, the
// undo and redo history, a database locked by another process, what the user may type, and the review windows'
// readers and an export agreeing afterwards.

#include "review/correction.h"
#include "review/hours_data.h"
#include "review/reports.h"
#include "review_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using review_test::lit;
using review_test::ReviewDb;

namespace {

// "dia|projecte|temps" rows, then "dia|temps" rows.
void fill(const ReviewDb &db, const QStringList &sessions, const QStringList &totals)
{
    // Rows go in one by one in list order, so on a new database the first session gets id 1 and
    // the second id 2. The change texts further down, such as "edit 2 ...", rely on that
    // numbering, so reordering a session list also changes which row a case touches.
    for (const QString &s : sessions) {
        const QStringList f = s.split(QLatin1Char('|'));
        if (f.at(2) == QLatin1String("NULL")) {
            db.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES(%1, %2, NULL);")
                       .arg(lit(f.at(0)), lit(f.at(1))));
        } else {
            db.addSession(f.at(0), f.at(1), f.at(2));
        }
    }
    // The same day may appear more than once here. Several cases need two total rows for one day,
    // because a correction has to treat them together.
    for (const QString &t : totals) {
        const QStringList f = t.split(QLatin1Char('|'));
        db.addDay(f.at(0), f.at(1));
    }
}

QStringList sessions_of(const ReviewDb &db)
{
    // In SQLite, joining NULL with || makes the whole expression NULL, so ifnull keeps the day and
    // project of such a row visible. Ordering by id shows what happened to a row: an edited
    // session keeps its place even on another day, while one deleted and put back moves to the
    // end.
    return db.sql(
        QStringLiteral("SELECT dia || '|' || projecte || '|' || ifnull(temps, 'NULL') FROM temps ORDER BY id;"));
}

QStringList totals_of(const ReviewDb &db)
{
    return db.sql(QStringLiteral("SELECT dia || '|' || temps FROM tempdia ORDER BY id;"));
}

StoredSession listed(qint64 id)
{
    // The session is looked up through read_day, so a change starts from the values the program
    // itself lists. Just these three days are searched; a row stored on any other day gives a
    // default StoredSession, so a new case should stay within them or extend the list.
    for (const QString &dia : {QStringLiteral("5/3/2024"), QStringLiteral("6/3/2024"), QStringLiteral("7/3/2024")}) {
        for (const StoredSession &s : read_day(dia).sessions) {
            if (s.id == id) {
                return s;
            }
        }
    }
    return {};
}

// A change from its text: "edit <id> <dia>|<projecte>|<temps>", "delete <id>[,<id>...]", "add
// <dia>|<projecte>|<temps>".
Correction correction_of(const QString &text)
{
    // Splitting at blanks serves for the verb and the ids. The values are cut from the whole text
    // with section(), so a project name with a blank inside, as in "add 6/3/2024|Àrea
    // 'x'|01:00:00", is not broken apart.
    const QStringList words = text.split(QLatin1Char(' '));
    Correction c;
    auto values = [](const QString &v) {
        const QStringList f = v.split(QLatin1Char('|'));
        return SessionValues{f.at(0), f.at(1), f.at(2)};
    };
    if (words.at(0) == QLatin1String("edit")) {
        // The values before the change are taken from the database now, when the text is parsed.
        // Anything that alters the row between this call and the write makes the two differ, which
        // is how the "meanwhile" cases provoke a refusal.
        const StoredSession s = listed(words.at(1).toLongLong());
        c.changes.push_back({s.id, values_of(s), values(text.section(QLatin1Char(' '), 2))});
    } else if (words.at(0) == QLatin1String("delete")) {
        // "delete 1,2" becomes two changes inside one Correction, so both rows must go or stay
        // together.
        for (const QString &id : words.at(1).split(QLatin1Char(','))) {
            const StoredSession s = listed(id.toLongLong());
            c.changes.push_back({s.id, values_of(s), std::nullopt});
        }
    } else {
        // An added session has no earlier values and no row yet, hence id 0 and an empty "before".
        c.changes.push_back({0, std::nullopt, values(text.section(QLatin1Char(' '), 1))});
    }
    return c;
}

QString deltas_text(const DayDeltas &deltas)
{
    // A day whose total does not move is still printed, as in "5/3/2024=0". Cases with two days
    // expect them in the container's own iteration order.
    QStringList out;
    for (auto it = deltas.cbegin(); it != deltas.cend(); ++it) {
        out.append(it.key() + QLatin1Char('=') + QString::number(it.value()));
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

// Tests that need stored data build their own ReviewDb, so ids start again for each data row. Qt
// Test calls a method ending in _data first and then runs the test of the same name once per row,
// with QFETCH picking the columns by name.
class TestCorrection : public QObject
{
    Q_OBJECT

  private slots:
    // Runs before the tests, so paths asked of QStandardPaths point to Qt's test locations and not
    // to the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void readDay()
    {
        ReviewDb db;
        // Days are matched as text: "05/03/2024" and "15/3/2024" must stay out, leaving three of
        // the five sessions. Of those, "1:x:00" has no seconds, adds nothing to the sum and sets
        // the unreadable flag, so the sum is 01:00:00 + 25:30:00 = 95400 seconds.
        fill(db,
             {"5/3/2024|A|01:00:00", "05/03/2024|B|02:00:00", "5/3/2024|B|1:x:00", "5/3/2024|C|25:30:00",
              "15/3/2024|A|01:00:00"},
             {"5/3/2024|03:00:00", "5/3/2024|27:30:00"});
        const DaySessions day = read_day(QStringLiteral("5/3/2024"));
        QCOMPARE(int(day.sessions.size()), 3);
        QCOMPARE(day.sessions.at(0).projecte, QStringLiteral("A"));
        // Hours may run past 24: 25:30:00 is read as 91800 seconds and is not wrapped into a day.
        QCOMPARE(day.sessions.at(2).seconds, std::optional<qint64>(25 * 3600 + 1800));
        QVERIFY(!day.sessions.at(1).seconds);
        QVERIFY(day.unreadable);
        QCOMPARE(day.sum, qint64(26 * 3600 + 1800));
        // The total the main window loads: the day's first stored row.
        QCOMPARE(day.total, std::optional<QString>(QStringLiteral("03:00:00")));
        // A day without a stored row has no total at all, which is different from a total of
        // 00:00:00.
        QVERIFY(!read_day(QStringLiteral("6/3/2024")).total);
    }

    void applyCorrection_data()
    {
        // The values streamed into each row must follow this column order and these types. The
        // last column holds the seconds each day moves by, in the form deltas_text prints.
        QTest::addColumn<QStringList>("sessions");
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("sessionsAfter");
        QTest::addColumn<QStringList>("totalsAfter");
        QTest::addColumn<QString>("deltas");

        const QStringList twoSessions{"5/3/2024|A|01:00:00", "5/3/2024|B|02:00:00"};
        // One row per Stop: the day's totals rise; each moves by the same amount.
        const QStringList risingTotals{"5/3/2024|01:00:00", "5/3/2024|03:00:00"};

        // Session 2 loses half an hour, so the delta is -1800. The day's 03:00:00 becomes 02:30:00
        // and both total rows end up with that value, so a reader that takes the first row finds
        // the corrected total too.
        QTest::newRow("shorter within a day")
            << twoSessions << risingTotals << "edit 2 5/3/2024|B|01:30:00"
            << QStringList{"5/3/2024|A|01:00:00", "5/3/2024|B|01:30:00"}
            << QStringList{"5/3/2024|02:30:00", "5/3/2024|02:30:00"} << "5/3/2024=-1800";
        // From 1 to 100 hours is 99 hours, or 356400 seconds, and 3 + 99 gives 102:00:00. Neither
        // the session nor the total is folded at 24 hours.
        QTest::newRow("longer past 24 hours")
            << twoSessions << risingTotals << "edit 1 5/3/2024|A|100:00:00"
            << QStringList{"5/3/2024|A|100:00:00", "5/3/2024|B|02:00:00"}
            << QStringList{"5/3/2024|102:00:00", "5/3/2024|102:00:00"} << "5/3/2024=356400";
        // With a delta of zero the totals are left exactly as stored: 01:00:00 and 03:00:00 stay
        // different and are not levelled to one value.
        QTest::newRow("project only") << twoSessions << risingTotals << "edit 1 5/3/2024|B|01:00:00"
                                      << QStringList{"5/3/2024|B|01:00:00", "5/3/2024|B|02:00:00"} << risingTotals
                                      << "5/3/2024=0";
        // The duration text is the same before and after on the same day, so no number is needed
        // from it and the change is allowed even though "1:x:00" cannot be read.
        QTest::newRow("project of an unreadable duration")
            << QStringList{"5/3/2024|A|1:x:00"} << QStringList{"5/3/2024|01:00:00"} << "edit 1 5/3/2024|B|1:x:00"
            << QStringList{"5/3/2024|B|1:x:00"} << QStringList{"5/3/2024|01:00:00"} << "5/3/2024=0";
        // Moving a session takes its whole length from one day and gives it to the other: 03:00:00
        // - 1 h = 02:00:00 and 04:00:00 + 1 h = 05:00:00. The row keeps its id, so it is still
        // listed first.
        QTest::newRow("to another day with a total")
            << twoSessions << (QStringList(risingTotals) << "6/3/2024|04:00:00") << "edit 1 6/3/2024|A|01:00:00"
            << QStringList{"6/3/2024|A|01:00:00", "5/3/2024|B|02:00:00"}
            << QStringList{"5/3/2024|02:00:00", "5/3/2024|02:00:00", "6/3/2024|05:00:00"}
            << "5/3/2024=-3600 6/3/2024=3600";
        // The old length leaves the old day and the new length reaches the new one: -7200 and
        // +9000 seconds, not the difference of 1800. The day reached has no total row, so one is
        // created with 02:30:00.
        QTest::newRow("to another day with no total, longer")
            << twoSessions << risingTotals << "edit 2 7/3/2024|B|02:30:00"
            << QStringList{"5/3/2024|A|01:00:00", "7/3/2024|B|02:30:00"}
            << QStringList{"5/3/2024|01:00:00", "5/3/2024|01:00:00", "7/3/2024|02:30:00"}
            << "5/3/2024=-7200 7/3/2024=9000";
        QTest::newRow("delete") << twoSessions << risingTotals << "delete 2" << QStringList{"5/3/2024|A|01:00:00"}
                                << QStringList{"5/3/2024|01:00:00", "5/3/2024|01:00:00"} << "5/3/2024=-7200";
        // Both lengths are gathered into one delta, 3600 + 7200 = 10800. The total goes from
        // 03:30:00 to 00:30:00 although no session remains, because it is moved by the difference
        // and not added up again from the sessions.
        QTest::newRow("delete two") << twoSessions << QStringList{"5/3/2024|03:30:00"} << "delete 1,2" << QStringList{}
                                    << QStringList{"5/3/2024|00:30:00"} << "5/3/2024=-10800";
        // 20 minutes less 2 hours would be negative, so the stored total stops at 00:00:00. The
        // delta still reports the full -7200.
        QTest::newRow("delete more than the total")
            << twoSessions << QStringList{"5/3/2024|00:20:00"} << "delete 2" << QStringList{"5/3/2024|A|01:00:00"}
            << QStringList{"5/3/2024|00:00:00"} << "5/3/2024=-7200";
        // Taking time from a day without a total row creates none, yet the delta is reported all
        // the same.
        QTest::newRow("delete on a day with no total")
            << twoSessions << QStringList{} << "delete 1" << QStringList{"5/3/2024|B|02:00:00"} << QStringList{}
            << "5/3/2024=-3600";
        QTest::newRow("added on a day with a total")
            << twoSessions << risingTotals << "add 5/3/2024|C|00:45:00"
            << QStringList{"5/3/2024|A|01:00:00", "5/3/2024|B|02:00:00", "5/3/2024|C|00:45:00"}
            << QStringList{"5/3/2024|03:45:00", "5/3/2024|03:45:00"} << "5/3/2024=2700";
        // The quotes and the accented letter check that the name reaches the database unchanged.
        // The new day gets its own total row, and the rows of 5/3/2024 keep their differing
        // values.
        QTest::newRow("added on a day with no total yet")
            << twoSessions << risingTotals << "add 6/3/2024|Àrea 'x'|01:00:00"
            << QStringList{"5/3/2024|A|01:00:00", "5/3/2024|B|02:00:00", "6/3/2024|Àrea 'x'|01:00:00"}
            << QStringList{"5/3/2024|01:00:00", "5/3/2024|03:00:00", "6/3/2024|01:00:00"} << "6/3/2024=3600";
        // The session itself is stored, but with no time to add no total row appears for the day.
        QTest::newRow("added, zero long, no total")
            << QStringList{} << QStringList{} << "add 6/3/2024|C|00:00:00" << QStringList{"6/3/2024|C|00:00:00"}
            << QStringList{} << "6/3/2024=0";
    }

    void applyCorrection()
    {
        QFETCH(QStringList, sessions);
        QFETCH(QStringList, totals);
        QFETCH(QString, change);
        QFETCH(QStringList, sessionsAfter);
        QFETCH(QStringList, totalsAfter);
        QFETCH(QString, deltas);
        ReviewDb db;
        fill(db, sessions, totals);
        // Not const, because apply_correction also writes into the correction it is given.
        Correction c = correction_of(change);
        QCOMPARE(deltas_text(apply_correction(c)), deltas);
        QCOMPARE(sessions_of(db), sessionsAfter);
        QCOMPARE(totals_of(db), totalsAfter);
        // An added session goes in with id 0; a positive id here shows that the stored row's id
        // was put back into the change, so the correction can name that row afterwards.
        if (!c.changes.front().before) {
            QVERIFY(c.changes.front().id > 0);
        }
    }

    // A total that cannot be moved, a session changed since it was listed: nothing at all is written.
    void refusedCorrection_data()
    {
        // "meanwhile" is SQL run after the change has been prepared, or empty for none. "value" is
        // the text the error carries: the total or duration that could not be read, or the day
        // whose sessions changed.
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");

        const QStringList good{"5/3/2024|03:00:00", "6/3/2024|01:00:00"};
        // One unreadable total stops the whole move, though the total of the other day could be
        // changed without trouble.
        QTest::newRow("unreadable total of the day left")
            << QStringList{"5/3/2024|3 h", "6/3/2024|01:00:00"} << "edit 1 6/3/2024|A|01:00:00"
            << "" << int(CorrectionError::Kind::Unreadable) << "3 h";
        // A negative total counts as unreadable as well.
        QTest::newRow("unreadable total of the day reached")
            << QStringList{"5/3/2024|03:00:00", "6/3/2024|-1:00:00"} << "edit 1 6/3/2024|A|01:00:00"
            << "" << int(CorrectionError::Kind::Unreadable) << "-1:00:00";
        // The duration text is unchanged, but another day is involved, so its length would have to
        // be subtracted here and added there. That is what separates this case from the
        // project-only edit allowed above.
        QTest::newRow("unreadable duration moved") << good << "edit 3 6/3/2024|C|1:x:00"
                                                   << "" << int(CorrectionError::Kind::Unreadable) << "1:x:00";
        QTest::newRow("deleted meanwhile")
            << good << "edit 2 5/3/2024|B|00:10:00"
            << "DELETE FROM temps WHERE id = 2;" << int(CorrectionError::Kind::Changed) << "5/3/2024";
        // Session 1 is still as listed and session 2 is not. Neither may be deleted, or the user
        // would be left with half a correction.
        QTest::newRow("changed meanwhile")
            << good << "delete 1,2"
            << "UPDATE temps SET temps = '09:00:00' WHERE id = 2;" << int(CorrectionError::Kind::Changed) << "5/3/2024";
    }

    void refusedCorrection()
    {
        QFETCH(QStringList, totals);
        QFETCH(QString, change);
        QFETCH(QString, meanwhile);
        QFETCH(int, kind);
        QFETCH(QString, value);
        ReviewDb db;
        fill(db, {"5/3/2024|A|01:00:00", "5/3/2024|B|02:00:00", "5/3/2024|C|1:x:00"}, totals);
        Correction c = correction_of(change);
        if (!meanwhile.isEmpty()) {
            db.sql(meanwhile);
        }
        // Taken after the "meanwhile" SQL, so the comparison below shows what perform() wrote and
        // not what the other change did.
        const QStringList sessionsBefore = sessions_of(db);
        const QStringList totalsBefore = totals_of(db);
        CorrectionHistory history;
        try {
            history.perform(c);
            QFAIL("the correction was written");
        } catch (const CorrectionError &e) {
            QCOMPARE(int(e.kind()), kind);
            QCOMPARE(e.value(), value);
        }
        QCOMPARE(sessions_of(db), sessionsBefore);
        QCOMPARE(totals_of(db), totalsBefore);
        // A refused correction must stay out of the history, otherwise an undo would reverse
        // something that was never stored.
        QVERIFY(!history.canUndo());
    }

    void undoRedo()
    {
        ReviewDb db;
        fill(db, {"5/3/2024|A|01:00:00", "5/3/2024|B|02:00:00", "6/3/2024|A|00:30:00"},
             {"5/3/2024|01:00:00", "5/3/2024|03:00:00", "6/3/2024|00:30:00"});
        CorrectionHistory history;
        QVERIFY(!history.canUndo() && !history.canRedo());
        // Undoing with an empty history gives no deltas and does not throw.
        QCOMPARE(deltas_text(history.undo()), QString());

        // Each text is parsed just before it is performed, so it sees the rows the previous step
        // left. On 5/3/2024 the total goes 3:00, 2:00, 0:00; on 6/3/2024 it goes from 0:30 to 1:45
        // with the edit.
        history.perform(correction_of(QStringLiteral("edit 1 6/3/2024|C|01:15:00")));
        history.perform(correction_of(QStringLiteral("delete 2")));
        history.perform(correction_of(QStringLiteral("add 7/3/2024|D|02:00:00")));
        const QStringList sessions3 = sessions_of(db);
        const QStringList totals3 = totals_of(db);
        QCOMPARE(sessions3, (QStringList{"6/3/2024|C|01:15:00", "6/3/2024|A|00:30:00", "7/3/2024|D|02:00:00"}));
        QCOMPARE(totals3,
                 (QStringList{"5/3/2024|00:00:00", "5/3/2024|00:00:00", "6/3/2024|01:45:00", "7/3/2024|02:00:00"}));

        // Undo runs from the newest change back, each with its signs turned round. The last one
        // returns 3600 seconds to 5/3/2024 and takes 4500, the edited 01:15:00, from 6/3/2024.
        QCOMPARE(deltas_text(history.undo()), QStringLiteral("7/3/2024=-7200"));
        QCOMPARE(deltas_text(history.undo()), QStringLiteral("5/3/2024=7200"));
        QCOMPARE(deltas_text(history.undo()), QStringLiteral("5/3/2024=3600 6/3/2024=-4500"));
        QVERIFY(!history.canUndo() && history.canRedo());
        // Back as it was: the deleted session comes back as a new row, the day's rows all hold its total, and the
        // day added to keeps a zero total.
        QCOMPARE(sessions_of(db), (QStringList{"5/3/2024|A|01:00:00", "6/3/2024|A|00:30:00", "5/3/2024|B|02:00:00"}));
        QCOMPARE(totals_of(db),
                 (QStringList{"5/3/2024|03:00:00", "5/3/2024|03:00:00", "6/3/2024|00:30:00", "7/3/2024|00:00:00"}));

        // A redo of the delete removes the row the undo put back.
        history.redo();
        // This second redo is the delete, first recorded against id 2, while session B now lives
        // under a later id. The history has to carry the new id along, or no row would match.
        history.redo();
        history.redo();
        QVERIFY(history.canUndo() && !history.canRedo());
        QCOMPARE(sessions_of(db), sessions3);
        QCOMPARE(totals_of(db), totals3);

        // A new change after an undo drops what could be redone.
        history.undo();
        QVERIFY(history.canRedo());
        history.perform(correction_of(QStringLiteral("add 5/3/2024|E|00:01:00")));
        QVERIFY(!history.canRedo());
    }

    // An undo whose row was changed elsewhere writes nothing and stays to be undone.
    void undoRefused()
    {
        ReviewDb db;
        fill(db, {"5/3/2024|A|01:00:00"}, {"5/3/2024|01:00:00"});
        CorrectionHistory history;
        history.perform(correction_of(QStringLiteral("edit 1 5/3/2024|A|02:00:00")));
        db.sql(QStringLiteral("UPDATE temps SET projecte = 'Z' WHERE id = 1;"));
        // The undo compares the row with what the edit left, A and 02:00:00. A different project
        // name alone is enough to refuse it, even though the duration still agrees.
        QVERIFY_THROWS_EXCEPTION(CorrectionError, history.undo());
        QVERIFY(history.canUndo());
        QVERIFY(!history.canRedo());
        QCOMPARE(totals_of(db), QStringList{"5/3/2024|02:00:00"});
    }

    // A name with a zero byte inside (an imported file may hold one) is listed whole, so its session can be
    // corrected, and undone, like any other and keeps its name.
    void zeroByteInAName()
    {
        ReviewDb db;
        // The zero byte is made by SQL's char(0), since it could not stand inside the statement's
        // own text.
        db.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Al' || char(0) || 'fa', "
                              "'01:00:00');"));
        db.addDay(QStringLiteral("5/3/2024"), QStringLiteral("01:00:00"));
        const QString name = QStringLiteral("Al") + QChar(0) + QStringLiteral("fa");
        const DaySessions day = read_day(QStringLiteral("5/3/2024"));
        QCOMPARE(int(day.sessions.size()), 1);
        QCOMPARE(day.sessions.front().projecte, std::optional<QString>(name));

        const StoredSession &s = day.sessions.front();
        Correction c;
        c.changes.push_back({s.id, values_of(s), SessionValues{s.dia, s.projecte, QStringLiteral("00:30:00")}});
        CorrectionHistory history;
        QCOMPARE(deltas_text(history.perform(c)), QStringLiteral("5/3/2024=-1800"));
        // hex() shows the bytes on both sides of the zero, 41 6C 00 66 61, where plain text output
        // could stop at it and hide a shortened name.
        const QString stored = QStringLiteral("SELECT hex(projecte) || '|' || temps FROM temps;");
        QCOMPARE(db.sql(stored), QStringList{"416C006661|00:30:00"});
        QCOMPARE(totals_of(db), QStringList{"5/3/2024|00:30:00"});
        history.undo();
        QCOMPARE(db.sql(stored), QStringList{"416C006661|01:00:00"});
        QCOMPARE(totals_of(db), QStringList{"5/3/2024|01:00:00"});
    }

    void lockedDatabase()
    {
        ReviewDb db;
        fill(db, {"5/3/2024|A|01:00:00", "5/3/2024|B|02:00:00"}, {"5/3/2024|03:00:00"});
        CorrectionHistory history;
        Correction c = correction_of(QStringLiteral("delete 1,2"));
        {
            // The lock lasts as long as this block. held() is checked first, because without the
            // lock perform() would simply succeed. The correction was prepared earlier, since
            // reading the sessions needs the database too.
            SqliteLock lock(db.dbPath(), "BEGIN EXCLUSIVE;");
            QVERIFY(lock.held());
            QVERIFY_THROWS_EXCEPTION(DbError, history.perform(c));
        }
        QVERIFY(!history.canUndo());
        QCOMPARE(sessions_of(db), (QStringList{"5/3/2024|A|01:00:00", "5/3/2024|B|02:00:00"}));
        QCOMPARE(totals_of(db), QStringList{"5/3/2024|03:00:00"});
        // Once the lock is gone the same correction goes through.
        history.perform(c);
        QCOMPARE(totals_of(db), QStringList{"5/3/2024|00:00:00"});
    }

    // After corrections the daily hours window's reader, the project hours window's reader, the correction window
    // and a spreadsheet export read back by an independent reader all tell the same time.
    void readersAgree()
    {
        ReviewDb db;
        fill(db, {"5/3/2024|A|01:00:00", "5/3/2024|B|02:00:00", "6/3/2024|A|00:30:00"},
             {"5/3/2024|01:00:00", "5/3/2024|03:00:00", "6/3/2024|00:30:00"});
        CorrectionHistory history;
        // After the three changes 5/3/2024 holds 1:45, 6/3/2024 holds 1:00 and 7/3/2024 holds
        // 0:30, 3:15 in all or 11700 seconds. Every session now belongs to project A, so the
        // reader for that project alone must reach the same sum.
        history.perform(correction_of(QStringLiteral("edit 2 5/3/2024|A|00:45:00")));
        history.perform(correction_of(QStringLiteral("edit 3 7/3/2024|A|00:30:00")));
        history.perform(correction_of(QStringLiteral("add 6/3/2024|A|01:00:00")));

        const ListedRows daily = read_daily_totals(QString());
        const ListedRows sessions = read_project_sessions(QStringLiteral("A"), QStringLiteral("3"));
        qint64 correctionSum = 0;
        for (const QString &dia :
             {QStringLiteral("5/3/2024"), QStringLiteral("6/3/2024"), QStringLiteral("7/3/2024")}) {
            const DaySessions day = read_day(dia);
            correctionSum += day.sum;
            QCOMPARE(parse_duration(day.total.value_or(QString())), std::optional<qint64>(day.sum));
        }
        // 5/3/2024 has two total rows, both now 01:45:00. Counting each of them would give 5:00
        // instead of 3:15.
        QCOMPARE(sum_days_once(daily), correctionSum);
        QCOMPARE(sum_durations(sessions), correctionSum);
        QCOMPARE(correctionSum, qint64(3600 + 2700 + 3600 + 1800));

        QList<ReportRow> rows;
        for (const ListedRow &r : sessions) {
            rows.append({r.dia, r.projecte, r.temps});
        }
        const QString xlsx = db.dir.file(QStringLiteral("a.xlsx"));
        QVERIFY(write_excel_report({rows, QStringLiteral("2:45:00")}, xlsx).ok);
#ifdef Q_OS_WIN
        // The readers and the writing of the workbook have already been checked when this skip is
        // reached; just the reading back is left out.
        QSKIP("the independent readers (Python's openpyxl, pdftotext) run on Linux; the Windows end-to-end run reads "
              "its reports back from outside Wine");
#endif
        // The script skips the first row and the one marked "Total" and adds the durations itself,
        // so the figure compared comes from the session rows alone. A missing Python or openpyxl
        // fails the test and does not skip it.
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import openpyxl,sys\n"
                                     "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                     "s = 0\n"
                                     "for r in ws.iter_rows(min_row=2, values_only=True):\n"
                                     "    if r[1] != 'Total':\n"
                                     "        h, m, x = map(int, r[2].split(':')); s += h * 3600 + m * 60 + x\n"
                                     "print(s)\n"),
                      xlsx});
        QVERIFY(reader.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), QString::number(correctionSum));
    }

    void typedDuration_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds"); // -1: a typing mistake
        QTest::newRow("stored form") << "01:30:00" << qint64(5400);
        QTest::newRow("one-digit hours") << "1:30:00" << qint64(5400);
        QTest::newRow("blanks around") << " 0:05:00 " << qint64(300);
        QTest::newRow("past a day") << "100:00:00" << qint64(360000);
        QTest::newRow("zero") << "0:00:00" << qint64(0);
        QTest::newRow("59:59") << "0:59:59" << qint64(3599);
        // Minutes and seconds stop at 59, while hours may pass 24, as the 100-hour row shows.
        QTest::newRow("60 minutes") << "1:60:00" << qint64(-1);
        QTest::newRow("60 seconds") << "1:00:60" << qint64(-1);
        QTest::newRow("two fields") << "1:30" << qint64(-1);
        QTest::newRow("sign") << "-1:00:00" << qint64(-1);
        QTest::newRow("plus") << "+1:00:00" << qint64(-1);
        QTest::newRow("letters") << "1h30" << qint64(-1);
        QTest::newRow("blank inside") << "1: 30:00" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("six-digit hours") << "100000:00:00" << qint64(-1);
        // These are digits to Unicode, so a digit test wider than 0 to 9 would let them through.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("١:٣٠:٠٠") << qint64(-1);
    }

    void typedDuration()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        const std::optional<qint64> read = typed_duration(text);
        // No accepted duration can be negative, so -1 can stand for a refusal without being
        // mistaken for a result.
        QCOMPARE(read.value_or(-1), seconds);
    }

    void typedDay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused"); // a typing mistake
        QTest::addColumn<QString>("stored");
        QTest::newRow("stored form") << "5/3/2024" << false << "5/3/2024";
        // Typed zeros must be dropped before storing: days are compared as text, and a session
        // saved under "05/03/2024" would not be listed on 5/3/2024.
        QTest::newRow("leading zeros") << "05/03/2024" << false << "5/3/2024";
        QTest::newRow("blanks around") << " 25/12/2024 " << false << "25/12/2024";
        QTest::newRow("leap day") << "29/2/2024" << false << "29/2/2024";
        QTest::newRow("no leap day") << "29/2/2023" << true << "";
        QTest::newRow("31 April") << "31/4/2024" << true << "";
        QTest::newRow("month 13") << "1/13/2024" << true << "";
        // A short year is refused, not completed to a century.
        QTest::newRow("two-digit year") << "5/3/24" << true << "";
        QTest::newRow("dashes") << "5-3-2024" << true << "";
        QTest::newRow("ISO") << "2024-03-05" << true << "";
        QTest::newRow("day zero") << "0/3/2024" << true << "";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("blanks only") << "   " << true << "";
    }

    void typedDay()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        QFETCH(QString, stored);
        const std::optional<QString> read = typed_day(text);
        QCOMPARE(!read.has_value(), refused);
        // Refused rows have no result to compare, so their "stored" column plays no part.
        if (read) {
            QCOMPARE(*read, stored);
        }
    }
};

QTEST_GUILESS_MAIN(TestCorrection)
#include "tst_correction.moc"
