"""The crash bench's harness: whatever stops one run (a window gone before xwininfo looks at it, a tool that fails)
counts as a run not made and the bench goes on with the next; the bench itself never ends on it.

Usage: test_crash_harness.py --source SOURCE_DIR
"""

import argparse
import sys
import tempfile
import types
from pathlib import Path


def load_bench(source):
    """The bench's script (a file without the .py suffix) as a module, its main() not run."""
    path = Path(source) / "bench" / "crash"
    module = types.ModuleType("crash_bench")
    module.__file__ = str(path)
    exec(compile(path.read_text(encoding="utf-8"), str(path), "exec"), module.__dict__)  # noqa: S102
    return module


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    crash = load_bench(args.source)
    xs = crash.xs
    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="veltrum-crash-harness-") as tmp:
        root = Path(tmp)
        with xs.XSession(root / "x-home") as x:
            env = dict(xs.clean_environment(root / "home"), DISPLAY=x.display)
            # A window id that names no window: xwininfo answers with an error and no geometry.
            for window in (0x7ffffff0, 0x1):
                try:
                    crash.places(env, window)
                    check(False, f"the places of the missing window {window:#x} are refused")
                except crash.RunFailed as error:
                    check("no window" in str(error), f"the missing window {window:#x} is a run not made ({error})")
                except Exception as error:  # noqa: BLE001
                    check(False, f"the missing window {window:#x} stopped the harness: {type(error).__name__}: {error}")

        # Runs stopped by the harness's own failures: each is counted as not made, and the rest of the plan is run.
        stops = [KeyError("y"), RuntimeError("sqlite3 work/bd/veltrumbd.db: disk I/O error"),
                 crash.RunFailed("no main window"), None]
        made = []

        def one_run(kind, rng, program, template, archive, known, env, run_root, long_session=False):
            stop = stops.pop(0)
            if stop is not None:
                raise stop
            made.append(kind)
            return {"kind": kind, "problems": [], "long": long_session, "cut_off": False, "elapsed": 1.0,
                    "recovered": 0}

        crash.one_run = one_run
        plan = [(1, "stop", 11, False), (2, "exit", 12, False), (3, "import", 13, False), (4, "rollover", 14, False)]
        results, not_made = [], []
        settings = types.SimpleNamespace(keep=None)
        try:
            crash.worker(0, plan, settings, Path("/nonexistent/veltrum"), {"current": root, "last-year": root},
                         root / "arxiu.zip", ([], []), results, not_made, root)
            check(True, "the worker ends normally after runs the harness could not make")
        except Exception as error:  # noqa: BLE001
            check(False, f"the worker ended on {type(error).__name__}: {error}")
        check([(i, k) for i, k, _ in not_made] == [(1, "stop"), (2, "exit"), (3, "import")],
              f"the three stopped runs are counted as not made: {not_made}")
        check(any("KeyError" in why for _, _, why in not_made), "the reason names what stopped the run")
        check(made == ["rollover"] and [r["index"] for r in results] == [4],
              f"the run after them is made: {made}, {results}")
        check(not plan, "the whole plan was taken")

    print("all passed" if not failures else f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
