#!/usr/bin/python3
"""Fault run: kill -9 at random moments while the windows save, edit, delete and save lists.

    /usr/bin/python3 bench/fault_run.py BUILD_DIR [RUNS] [ACTION ...]

For each action (save, edit, delete, list-save; all by default) it runs the test helper
ledger_action RUNS times (100 by default) on a fresh copy of one ledger, repeating the action
until a SIGKILL sent after a random delay ends it, then checks the file: PRAGMA integrity_check,
runs that left an entry without its journal twin or a twin without its entry (and how many such
rows), and the member list (names 名1..名n numbered 1..n, never shorter than the list it started
with). "in tx" counts the kills that left a hot journal: they landed inside a write. Not part of
the test suite: it takes minutes.
"""

import collections
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

MEMBERS_AT_START = 3
ENTRIES_AT_START = 300
# The helper waits up to this long after each write, so that a kill lands between two writes
# as often as inside one.
PAUSE_AFTER_WRITE_US = 3000
LONGEST_DELAY_S = 0.6


def make_template(build_dir, directory):
    path = os.path.join(directory, "ACCJZ.mdb")
    subprocess.run([os.path.join(build_dir, "bin", "tavrelbook-make-ledger"), "--user", "管理员", path],
                   input=b"secret\n", check=True, stdout=subprocess.DEVNULL)
    db = sqlite3.connect(path)
    for i in range(1, MEMBERS_AT_START + 1):
        db.execute('INSERT INTO "记账成员表" ("序号", "记账成员名称") VALUES (?, ?)', (i, f"名{i}"))
    db.execute('INSERT INTO "支出类别表" ("序号", "支出类别名称") VALUES (1, \'餐饮\')')
    for i in range(ENTRIES_AT_START):
        day = f"2026-03-{1 + i % 14:02d}"
        values = (day, f"名{1 + i % MEMBERS_AT_START}", "餐饮", float(i + 1), f"entry {i}")
        db.execute('INSERT INTO "支出明细表" ("日期", "记账人", "支出类别", "支出金额", "支出说明") '
                   'VALUES (?, ?, ?, ?, ?)', values)
        db.execute('INSERT INTO "导出打印表" ("日期", "记账人", "支出类别", "支出金额", "收支说明") '
                   'VALUES (?, ?, ?, ?, ?)', values)
    db.commit()
    db.close()
    return path


def broken_pairs(db):
    entries = collections.Counter()
    for row in db.execute('SELECT "日期", "记账人", "支出类别", "支出金额", "支出说明" FROM "支出明细表"'):
        entries[(row[0], row[1], row[2], row[3], None, None, row[4])] += 1
    for row in db.execute('SELECT "日期", "记账人", "收入类别", "收入金额", "收入说明" FROM "收入明细表"'):
        entries[(row[0], row[1], None, None, row[2], row[3], row[4])] += 1
    twins = collections.Counter(db.execute(
        'SELECT "日期", "记账人", "支出类别", "支出金额", "收入类别", "收入金额", "收支说明" FROM "导出打印表"'))
    return sum(((entries - twins) + (twins - entries)).values())


def list_is_whole(db):
    rows = list(db.execute('SELECT "序号", "记账成员名称" FROM "记账成员表" ORDER BY rowid'))
    return len(rows) >= MEMBERS_AT_START and rows == [(i, f"名{i}") for i in range(1, len(rows) + 1)]


def one_run(helper, template, action, rng):
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "ACCJZ.mdb")
        shutil.copy(template, path)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TZ="Europe/Berlin")
        child = subprocess.Popen([helper, directory, action, "--repeat", "--pause-after-write-us",
                                  str(PAUSE_AFTER_WRITE_US)],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        ready = child.stdout.readline().strip() == b"ready"
        time.sleep(rng.uniform(0, LONGEST_DELAY_S))
        killed = child.poll() is None
        if killed:
            child.send_signal(signal.SIGKILL)
        child.wait()
        child.stdout.close()
        inside = os.path.exists(path + "-journal")
        db = sqlite3.connect(path)
        integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
        result = {
            "ready": ready,
            "killed": killed,
            "inside transaction": inside,
            "integrity ok": integrity == "ok",
            "broken pairs": broken_pairs(db),
            "list whole": list_is_whole(db),
            "entries": db.execute('SELECT count(*) FROM "支出明细表"').fetchone()[0],
            "members": db.execute('SELECT count(*) FROM "记账成员表"').fetchone()[0],
        }
        db.close()
        return result


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build_dir = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    actions = sys.argv[3:] or ["save", "edit", "delete", "list-save"]
    helper = os.path.join(build_dir, "bin", "ledger_action")
    rng = random.Random(17)
    failures = 0
    with tempfile.TemporaryDirectory() as template_dir:
        template = make_template(build_dir, template_dir)
        print(f"{'action':<10} {'runs':>4} {'killed':>6} {'in tx':>5} {'integrity ok':>12} "
              f"{'broken runs':>11} {'unpaired rows':>13} {'half lists':>10} {'entries':>11} {'members':>9}")
        for action in actions:
            results = [one_run(helper, template, action, rng) for _ in range(runs)]
            not_ready = sum(not r["ready"] for r in results)
            killed = sum(r["killed"] for r in results)
            inside = sum(r["inside transaction"] for r in results)
            integrity = sum(r["integrity ok"] for r in results)
            pairs = sum(r["broken pairs"] for r in results)
            broken = sum(r["broken pairs"] > 0 for r in results)
            half = sum(not r["list whole"] for r in results)
            entries = [r["entries"] for r in results]
            members = [r["members"] for r in results]
            print(f"{action:<10} {runs:>4} {killed:>6} {inside:>5} {integrity:>12} {broken:>11} {pairs:>13} {half:>10} "
                  f"{min(entries):>5}-{max(entries):<5} {min(members):>4}-{max(members):<4}")
            if not_ready:
                print(f"  {not_ready} runs never got ready")
            failures += (runs - integrity) + pairs + half + not_ready
    print("all runs sound" if failures == 0 else f"FAULTS: {failures}")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
