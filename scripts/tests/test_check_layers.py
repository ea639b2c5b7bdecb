#!/usr/bin/env python3
"""The layering check over small trees made here: each case writes a few sources and says what
the check must report for them, line by line, and its exit status."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-layers")

# A tree every case starts from: a header in each layer, all of them sound.
BASE = {
    "core/os/store/store.h": "#include <string>\n",
    "core/util.h": '#include "core/os/store/store.h"\n#include <vector>\n',
    "core/widgets/grid.h": '#include "core/util.h"\n#include <QWidget>\n',
    "framework/comp.h": '#include "core/util.h"\n',
    "rules/expr.h": '#include "framework/comp.h"\n',
    "rules/widgets/editor.h": '#include "rules/expr.h"\n#include "core/widgets/grid.h"\n#include <QtWidgets/QDialog>\n',
    "farmsystem/params/prm.h": '#include "core/util.h"\n',
    "farmsystem/gobj.h": '#include "components/weather/locs.h"\n#include "rules/expr.h"\n',
    "farmsystem/widgets/choose.h": '#include "farmsystem/gobj.h"\n#include <QListWidget>\n',
    "components/weather/locs.h": '#include "farmsystem/params/prm.h"\n#include "rules/expr.h"\n',
    "components/weather/editor/wed.h": '#include "components/weather/locs.h"\n#include <QDialog>\n',
    "standins/engine/engine.h": '#include "core/protabi.h"\n#include "rules/expr.h"\n',
    "standins/engine/tests/util.h": '#include "core/util.h"\n',
    "core/protabi.h": "#include <stdint.h>\n",
    "core/os/db/db.h": "#include <string>\n",
    "runner/run.h": '#include "standins/engine/engine.h"\n#include "farmsystem/gobj.h"\n',
    "reports/query.h": '#include "farmsystem/gobj.h"\n#include "db.h"\n',
    "reports/widgets/chart.h": '#include "reports/query.h"\n#include <QChart>\n',
    "gui/mainfrm.h": '#include "reports/widgets/chart.h"\n#include "standins/engine/engine.h"\n#include <QMainWindow>\n',
    "gui/mainfrm.cpp": '#include "mainfrm.h"\n#include "ui_mainfrm.h"\n',
    "testsupport/fakes/fake.cpp": '#include "framework/comp.h"\n',
    "core/tests/test_util.cpp": '#include "gui/mainfrm.h"\n#include <QTest>\n#include "standins/engine/tests/util.h"\n',
    "bench/bench_util.cpp": '#include "gui/mainfrm.h"\n#include "testsupport/fakes/fake.cpp"\n',
    "reports/widgets/tools/shot.cpp": '#include "gui/mainfrm.h"\n',
    "build/gen/moc.cpp": '#include "gui/mainfrm.h"\n',
    ".hidden/x.cpp": '#include "gui/mainfrm.h"\n',
    "docs/readme.txt": '#include "gui/mainfrm.h"\n',
}

CORE_ONLY = "core includes only from core, core/os"

CASES = [
    ("a sound tree", {}, 0, []),
    ("core includes a window", {"core/util.cpp": '#include "core/util.h"\n#include "gui/mainfrm.h"\n'}, 1,
     [f"core/util.cpp:2: includes gui/mainfrm.h: nothing but gui/ includes gui/ ({CORE_ONLY})"]),
    ("core binds a stand-in's header", {"core/bind.cpp": '  #  include "standins/engine/engine.h"\n'}, 1,
     [f"core/bind.cpp:1: includes standins/engine/engine.h: {CORE_ONLY} "
      "(standins/engine/engine.h is in standins)"]),
    ("an OS layer includes core", {"core/os/store/store.cpp": '#include "core/util.h"\n'}, 1,
     ["core/os/store/store.cpp:1: includes core/util.h: core/os includes only from core/os "
      "(core/util.h is in core)"]),
    ("framework includes the rule language", {"framework/msg.cpp": '#include "rules/expr.h"\n'}, 1,
     ["framework/msg.cpp:1: includes rules/expr.h: framework includes only from framework, core, "
      "core/os (rules/expr.h is in rules)"]),
    ("a component includes a farm-system object", {"components/weather/w.cpp": '#include "farmsystem/gobj.h"\n'}, 1,
     ["components/weather/w.cpp:1: includes farmsystem/gobj.h: components includes only from "
      "components, core, core/os, framework, rules, farmsystem/params (farmsystem/gobj.h is in "
      "farmsystem)"]),
    ("a widgets folder includes one above it", {"core/widgets/tree.cpp": '#include "framework/comp.h"\n'}, 1,
     ["core/widgets/tree.cpp:1: includes framework/comp.h: core/widgets includes only from "
      "core/widgets, core, core/os (framework/comp.h is in framework)"]),
    ("the simulation path includes Qt",
     {"framework/a.cpp": "#include <QString>\n",
      "components/weather/b.cpp": "#include <QtCore/QObject>\n",
      "rules/c.cpp": '#include "ui_form.h"\n',
      "standins/engine/d.cpp": "#include <qglobal.h>\n",
      "farmsystem/e.cpp": "#include <QtWidgets>\n"}, 1,
     ["components/weather/b.cpp:1: includes QtCore/QObject: the simulation path includes no Qt header",
      "farmsystem/e.cpp:1: includes QtWidgets: the simulation path includes no Qt header",
      "framework/a.cpp:1: includes QString: the simulation path includes no Qt header",
      "rules/c.cpp:1: includes ui_form.h: the simulation path includes no Qt header",
      "standins/engine/d.cpp:1: includes qglobal.h: the simulation path includes no Qt header"]),
    ("the report side includes Qt outside its widgets", {"reports/table.cpp": "#include <QTableView>\n"}, 1,
     ["reports/table.cpp:1: includes QTableView: only widgets folders, editors and gui/ include Qt"]),
    ("the report side includes the program",
     {"reports/table.cpp": '#include "gui/mainfrm.h"\n',
      "reports/widgets/view.cpp": '#include "gui/mainfrm.h"\n'}, 1,
     ["reports/table.cpp:1: includes gui/mainfrm.h: nothing but gui/ includes gui/ (reports includes "
      "only from reports, core, core/os, framework, rules, farmsystem/params, components, standins, "
      "farmsystem, runner)",
      "reports/widgets/view.cpp:1: includes gui/mainfrm.h: nothing but gui/ includes gui/ "
      "(reports/widgets includes only from reports/widgets, core, core/os, core/widgets, framework, "
      "rules, rules/widgets, farmsystem/params, components, standins, farmsystem, "
      "farmsystem/widgets, runner, reports)"]),
    ("code that ships includes test code",
     {"components/weather/run.cpp": '#include "standins/engine/tests/util.h"\n'}, 1,
     ["components/weather/run.cpp:1: includes standins/engine/tests/util.h: code that ships includes "
      "no test code (standins/engine/tests/util.h)"]),
    ("code that ships includes a fake", {"runner/main.cpp": '#include "testsupport/fakes/fake.cpp"\n'}, 1,
     ["runner/main.cpp:1: includes testsupport/fakes/fake.cpp: runner includes only from runner, "
      "core, core/os, framework, rules, farmsystem/params, components, standins, farmsystem "
      "(testsupport/fakes/fake.cpp is in testsupport)"]),
    ("a bare name found on an include path", {"core/dbuse.cpp": '#include "db.h"\n#include "locs.h"\n'}, 1,
     ["core/dbuse.cpp:2: includes locs.h: core includes only from core, core/os "
      "(components/weather/locs.h is in components)"]),
    ("a bare name meaning the file beside the includer",
     {"components/output/locs.h": "#include <string>\n",
      "components/output/out.cpp": '#include "locs.h"\n',
      "core/os/store/impl.cpp": '#include "store.h"\n'}, 0, []),
    ("an include that climbs out of its folder", {"core/os/store/up.cpp": '#include "../../util.h"\n'}, 1,
     ["core/os/store/up.cpp:1: includes ../../util.h: core/os includes only from core/os "
      "(core/util.h is in core)"]),
    ("a folder in no layer", {"extras/x.cpp": '#include "core/util.h"\n', "extras/empty.h": "int x;\n"}, 1,
     ["extras/x.cpp: is in no layer; give its folder one in scripts/check-layers"]),
]


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, extra, status, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in {**BASE, **extra}.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w") as f:
                        f.write(text)
                result = run_check(root)
                self.assertEqual(result.stdout.splitlines(), expected)
                self.assertEqual(result.returncode, status, result.stderr)
                if status:
                    self.assertIn(f"{len(expected)} include(s) break the layers", result.stderr)

    def test_missing_folder(self):
        with tempfile.TemporaryDirectory() as root:
            result = run_check(os.path.join(root, "absent"))
        self.assertEqual(result.returncode, 2)
        self.assertIn("absent: no such folder", result.stderr)


if __name__ == "__main__":
    unittest.main()
