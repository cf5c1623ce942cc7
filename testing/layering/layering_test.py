#!/usr/bin/env python3
"""The layering check on a copy of the tree: clean as it is, and each planted bad include is
reported with its file and line, while includes in comments, dead regions and __has_include
tests are not."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, 'check_layering.py')
ROOT = os.path.abspath(os.path.join(HERE, '..', '..'))


def run_check(root):
    r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def copy_tree(dest):
    """The tracked source files of the real tree, without git (the checker walks the copy)."""
    out = subprocess.run(['git', '-C', ROOT, 'ls-files', '-z'], capture_output=True, check=True).stdout
    for rel in out.decode().split('\0'):
        if not rel or not rel.endswith(('.cpp', '.hpp', '.h', '.inc')):
            continue
        src = os.path.join(ROOT, rel)
        if not os.path.isfile(src):
            continue
        os.makedirs(os.path.join(dest, os.path.dirname(rel)), exist_ok=True)
        shutil.copyfile(src, os.path.join(dest, rel))


class Layering(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='morv-layering-')
        copy_tree(cls.tmp)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def plant(self, rel, text, cleanup=True):
        path = os.path.join(self.tmp, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)
        if cleanup:
            self.addCleanup(os.remove, path)
        return path

    def test_real_tree_is_clean(self):
        code, out, err = run_check(ROOT)
        self.assertEqual(code, 0, out + err)

    def test_copy_is_clean(self):
        code, out, err = run_check(self.tmp)
        self.assertEqual(code, 0, out + err)

    def test_bad_includes_are_named_with_file_and_line(self):
        cases = [
            ('core/model/bad.cpp', '#include <vulkan/vulkan.h>\n', 'third-party header'),
            ('view/bad.cpp', '// fine\n#include <hb.h>\n', 'third-party header'),
            ('app/bad.cpp', '#include <unicode/uchar.h>\n', 'third-party header'),
            ('core/engine/bad.cpp', '#include "platform/text/detail/text_internal.hpp"\n', 'internals'),
            ('view/bad.cpp', '#include "platform/gpu/detail/vulkan_core.hpp"\n', 'internals'),
            ('core/model/bad.cpp', '#include "view/tables.hpp"\n', 'above or beside'),
            ('core/markdown/bad.cpp', '#include "app/usage.hpp"\n', 'above or beside'),
            ('core/search/bad.cpp', '#include "platform/gpu/gpu.hpp"\n', 'above or beside'),
            ('platform/fs/bad.cpp', '#include "core/model/document.hpp"\n', 'above or beside'),
            ('platform/text/bad.cpp', '#include "view/atlas.hpp"\n', 'above or beside'),
            ('platform/gpu/bad.cpp', '#include "app/usage.hpp"\n', 'above or beside'),
            ('view/bad.cpp', '#include "app/usage.hpp"\n', 'above or beside'),
            ('view/bad.cpp', '#include "platform/window/window.hpp"\n', 'window layer'),
            ('base/bad.cpp', '#include "platform/unicode/unicode.hpp"\n', 'above or beside'),
            ('core/model/bad.cpp', '#include "core/engine/engine.hpp"\n', 'above or beside'),
            ('core/markdown/bad.cpp', '#include "core/engine/engine.hpp"\n', 'above or beside'),
            ('core/model/bad.cpp', '#ifdef X\n#include <gtk/gtk.h>\n#endif\n', 'third-party header'),
            ('bench/fixture/bad.cpp', '#include "view/tables.hpp"\n', 'above or beside'),
            ('bench/fixture/bad.cpp', '#include "app/usage.hpp"\n', 'above or beside'),
            ('core/snapshot/bad.cpp', '#include "bench/fixture/fixture.hpp"\n', 'above or beside'),
            ('view/bad.cpp', '#include "bench/fixture/fixture.hpp"\n', 'above or beside'),
            # A peer program of the benchmarks stands for other software: nothing of ours in it.
            ('bench/peers/bad.c', '#include "base/error.hpp"\n#include <gtk/gtk.h>\n', 'peer program'),
            ('bench/peers/bad.cpp', '#include <platform/window/window.hpp>\n', 'peer program'),
            ('bench/bad.cpp', '#include <gtk/gtk.h>\n', 'third-party header'),
            ('app/ui/chrome/bad.cpp', '#include "app/shell/editor_app.hpp"\n', 'app/ui/ includes the shell'),
            ('app/ui/bad_test.cpp', '#include "app/shell/testing/shell_fixture.hpp"\n', 'app/ui/ includes the shell'),
            ('app/paste/bad.hpp', '#include "app/shell/editor_app.hpp"\n', 'app/paste/ includes the shell'),
            ('app/session/bad.cpp', '#include "app/shell/documents/files.hpp"\n', 'app/session/ includes the shell'),
            ('app/spell/bad.cpp', '#include "app/shell/tab/editor_tab.hpp"\n', 'app/spell/ includes the shell'),
            ('app/preferences/bad.cpp', '#include "app/shell/editor_app.hpp"\n', 'app/preferences/ includes the shell'),
            ('app/pdf_export/bad.cpp', '#include "app/shell/workers/image_worker.hpp"\n',
             'app/pdf_export/ includes the shell'),
            # A panel keeps to itself: the chrome stacks the panels, not the other way round, and
            # one panel never reaches into another.
            ('app/ui/panels/find_bar/bad.cpp', '#include "app/ui/chrome/chrome.hpp"\n', 'a panel includes the chrome'),
            ('app/ui/panels/palette/bad.hpp', '#include "app/ui/chrome/modal_stack.hpp"\n',
             'a panel includes the chrome'),
            ('app/ui/panels/slash_menu/bad.cpp', '#include "app/ui/panels/table_picker/table_picker.hpp"\n',
             'a panel includes another panel (table_picker)'),
            # The interface reads the theme files; a theme reaching back into the interface closes a loop.
            ('app/custom_themes/bad.cpp', '#include "app/ui/chrome/chrome.hpp"\n',
             'include cycle between folders of app/ (app/custom_themes app/ui)'),
            # A loose file of app/ that the shell uses, reaching into the shell.
            ('app/bad.cpp', '#include "app/shell/entry.hpp"\n', 'include cycle between folders of app/'),
            # A cycle of three folders: the shell shows the interface, which reads the theme files.
            ('app/custom_themes/bad.hpp', '#include "app/shell/app_event.hpp"\n',
             'include cycle between folders of app/ (app/custom_themes app/shell app/ui): '
             'app/custom_themes includes app/shell'),
        ]
        for rel, text, reason in cases:
            with self.subTest(rel=rel, text=text):
                path = self.plant(rel, text, cleanup=False)
                try:
                    code, out, _ = run_check(self.tmp)
                finally:
                    os.remove(path)
                self.assertEqual(code, 1, out)
                line = text.split('\n').index(next(l for l in text.split('\n') if '#include' in l)) + 1
                self.assertIn(f'{rel}:{line}: ', out)
                self.assertIn(reason, out)

    def test_panel_types_named_outside_the_panels(self):
        cases = [
            ('app/ui/chrome/bad.cpp', '#include "app/ui/chrome/chrome.hpp"\nvoid f(FindBar& bar);\n', 2, 'FindBar'),
            ('app/shell/input/bad.cpp', '// a panel\nstd::optional<SpellMenu> menu;\n', 2, 'SpellMenu'),
            ('app/ui/widgets/bad.hpp', 'CommandPalette palette;\n', 1, 'CommandPalette'),
        ]
        for rel, text, line, name in cases:
            with self.subTest(rel=rel):
                path = self.plant(rel, text, cleanup=False)
                try:
                    code, out, _ = run_check(self.tmp)
                finally:
                    os.remove(path)
                self.assertEqual(code, 1, out)
                self.assertIn(f'{rel}:{line}: names the panel type {name} outside the panels', out)

    def test_no_false_alarms(self):
        text = ('// #include <vulkan/vulkan.h>\n'
                '/* #include "app/usage.hpp"\n   #include <gtk/gtk.h> */\n'
                '#if 0\n#include <hb.h>\n#else\n#include "core/model/document.hpp"\n#endif\n'
                '#if __has_include(<unicode/uchar.h>)\n#endif\n'
                'const char* s = "#include <gtk/gtk.h>";\n')
        self.plant('core/model/ok.cpp', text)
        self.plant('view/scene/ok_bench.cpp', '#include "bench/fixture/fixture.hpp"\n')
        # A panel's test drives it through the chrome; the panels' shared files see every panel.
        self.plant('app/ui/panels/find_bar/ok_test.cpp', '#include "app/ui/panels/panel_ops.hpp"\n')
        self.plant('app/ui/panels/ok.hpp', '#include "app/ui/panels/find_bar/find_bar.hpp"\n')
        # Enumerators spelled like a panel type, a comment and the tab's own use are no names.
        self.plant('app/ui/chrome/ok.cpp', 'bool b = open(Panel::FindBar);\n// a SpellMenu& here\n'
                   'switch (k) { case CommandPalette: break; }\n')
        self.plant('app/shell/tab/ok.cpp', 'std::optional<FindBar> bar;\n')
        self.plant('bench/peers/ok.c', '#include <gtk/gtk.h>\n#include <X11/Xlib.h>\n#include "ok.h"\n')
        code, out, err = run_check(self.tmp)
        self.assertEqual(code, 0, out + err)

    def test_unreadable_file_is_skipped(self):
        if os.geteuid() == 0:
            # root reads any file: a dangling link stands in for an unreadable one
            path = os.path.join(self.tmp, 'core/model/gone.cpp')
            os.symlink(os.path.join(self.tmp, 'nowhere'), path)
            self.addCleanup(os.remove, path)
        else:
            path = self.plant('core/model/locked.cpp', '#include <vulkan/vulkan.h>\n')
            os.chmod(path, 0)
        code, out, err = run_check(self.tmp)
        self.assertEqual(code, 0, out + err)
        self.assertIn('skipped', err)


if __name__ == '__main__':
    unittest.main()
