#!/usr/bin/env python3
"""Installs a build into a scratch DESTDIR the way a packager would and checks what lands there:
the desktop entry and metainfo pass their validators and agree with each other, the icons the entry
names exist at every size, the installed binary runs on its private WebGPU library (not the one in
the build tree), and the manual page renders and documents every option the program has.

    check_install.py CMAKE BUILD_DIR SOURCE_DIR
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

PREFIX = "/usr/local"
PNG_SIZES = (16, 32, 48, 64, 128, 256)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(argv, env=None):
    return subprocess.run(argv, capture_output=True, text=True, env=env, timeout=120)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                key, value = line.split("=", 1)
                entry[key] = value
    return entry


def source_options(source_dir):
    """Every "--name" literal the parsers look up, in the framework and in the application."""
    options = set()
    for root in ("orvane-native/src", "src"):
        for folder, _, files in os.walk(os.path.join(source_dir, root)):
            for name in files:
                if name.endswith(".cpp") and name != "usage.cpp":
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        options.update(re.findall(r'"(--[a-z][a-z-]*)"', f.read()))
    return options


def main():
    cmake, build_dir, source_dir = sys.argv[1:4]
    dest = tempfile.mkdtemp(prefix="squelm-install-")
    try:
        env = dict(os.environ, DESTDIR=dest)
        done = run([cmake, "--install", build_dir, "--prefix", PREFIX], env)
        if not check(done.returncode == 0, "cmake --install failed:\n" + done.stdout + done.stderr):
            return
        root = dest + PREFIX
        share = os.path.join(root, "share")
        binary = os.path.join(root, "bin", "squelm")

        # ---- desktop entry and metainfo ----
        desktop = os.path.join(share, "applications", "squelm.desktop")
        metainfo = os.path.join(share, "metainfo", "example.zindle.squelm.metainfo.xml")
        validators = (
            (["desktop-file-validate"], desktop),
            (["appstreamcli", "validate", "--no-net"], metainfo),
            # The installed tree as a whole: the entry the metainfo launches and its icon are there.
            (["appstreamcli", "validate-tree", "--no-net"], root),
        )
        for tool, path in validators:
            result = run(tool + [path])
            check(result.returncode == 0, f"{tool[0]} rejects {path}:\n{result.stdout}{result.stderr}")
        # ---- the wallpaper with the session: autostart entry and systemd user unit ----
        autostart = os.path.join(share, "squelm", "autostart", "squelm-wallpaper.desktop")
        result = run(["desktop-file-validate", autostart])
        check(result.returncode == 0, f"desktop-file-validate rejects {autostart}:\n{result.stdout}{result.stderr}")
        check(desktop_entry(autostart).get("Exec") == "squelm --wallpaper", "the autostart entry doesn't start the wallpaper")
        unit = os.path.join(root, "lib", "systemd", "user", "squelm-wallpaper.service")
        with open(unit, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for wanted in (f"ExecStart={PREFIX}/bin/squelm --wallpaper", "Restart=on-failure",
                       "PartOf=graphical-session.target"):
            check(wanted in lines, f"{unit} lacks {wanted}")
        entry = desktop_entry(desktop)
        check(entry.get("Exec", "").split()[:1] == ["squelm"], f"Exec does not start the installed binary: {entry}")
        component = ElementTree.parse(metainfo).getroot()
        check(os.path.basename(metainfo) == component.findtext("id") + ".metainfo.xml",
              "the metainfo's file name is not its component id")
        check(component.findtext("launchable") == "squelm.desktop", "the metainfo does not launch squelm.desktop")
        check(component.find("screenshots/screenshot/image") is not None, "the metainfo has no screenshot")
        release = component.find("releases/release")

        # ---- icons at the sizes the entry's Icon needs ----
        icon = entry.get("Icon", "")
        hicolor = os.path.join(share, "icons", "hicolor")
        for size in PNG_SIZES:
            path = os.path.join(hicolor, f"{size}x{size}", "apps", icon + ".png")
            check(os.path.isfile(path) and png_size(path) == (size, size), f"{path} is missing or not {size}x{size}")
        svg = os.path.join(hicolor, "scalable", "apps", icon + ".svg")
        check(os.path.isfile(svg) and ElementTree.parse(svg).getroot().tag.endswith("svg"), f"{svg} is no SVG")

        # ---- the binary runs on the library installed beside it ----
        linked = run(["ldd", binary]).stdout
        webgpu = re.search(r"libwebgpu_wrapper\.so => (\S+)", linked)
        check(webgpu is not None and os.path.realpath(webgpu.group(1)).startswith(os.path.realpath(root) + "/lib/"),
              "the installed binary does not load its private WebGPU library: " + (webgpu.group(0) if webgpu else linked))
        quiet = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        version = run([binary, "--version"], quiet)
        check(version.returncode == 0 and version.stdout.startswith("squelm "), "--version fails: " + version.stderr)
        if release is not None and version.returncode == 0:
            project_version = version.stdout.split()[1]
            check(release.get("version") == project_version,
                  f"the metainfo's release {release.get('version')} is not the program's version {project_version}")
        usage = run([binary, "--help"], quiet)
        if not check(usage.returncode == 0, "--help fails: " + usage.stderr):
            return
        help_options = set(re.findall(r"^  (--[a-z][a-z-]*)", usage.stdout, re.M))

        # ---- the manual page renders and names every option ----
        page = os.path.join(share, "man", "man6", "squelm.6")
        manual = run(["man", "--warnings", "-l", page], dict(os.environ, MANWIDTH="100"))
        check(manual.returncode == 0 and manual.stderr == "", "man -l fails or warns:\n" + manual.stderr)
        text = manual.stdout.replace("\u2212", "-").replace("\u2010", "-")
        for option in sorted(source_options(source_dir) | help_options):
            check(option in help_options, f"--help does not list {option}")
            check(re.search(r"(^|\s)" + re.escape(option) + r"(?![\w-])", text, re.M) is not None,
                  f"the manual page does not describe {option}")
    finally:
        shutil.rmtree(dest, ignore_errors=True)


if __name__ == "__main__":
    main()
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)
