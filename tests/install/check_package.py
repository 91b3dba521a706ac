#!/usr/bin/env python3
"""Builds the Debian package from the already built tree with scripts/package.sh (which fails on any
lintian error or warning) and checks what a packager would: the name, version and changelog agree,
the dependencies name the Vulkan loader and a driver and never the private WebGPU library, modes
and stripping are Debian's, the copyright file is machine-readable and defines every licence it
names, and the binary unpacked from the package runs on the library beside it.

    check_package.py SOURCE_DIR BUILD_DIR
Exits 77 (skipped) where dpkg-deb, dpkg-shlibdeps or lintian is missing.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []
COMMON_LICENSES = {"Apache-2.0", "GPL-2", "GPL-2+", "GPL-3", "GPL-3+", "LGPL-2.1", "LGPL-2.1+", "MPL-2.0"}


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=600, stdin=subprocess.DEVNULL, **kwargs)


def paragraphs(text):
    """Deb822 paragraphs as dictionaries; continuation lines join their field with newlines."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, key = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and key:
                fields[key] += "\n" + line[1:]
            elif ":" in line:
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        result.append(fields)
    return result


def has_symbol_table(path):
    return ".symtab" in run(["readelf", "-S", "-W", path]).stdout


def check_copyright(path):
    with open(path, encoding="utf-8") as f:
        header, *rest = paragraphs(f.read())
    check(header.get("Format", "").startswith("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0"),
          "the copyright file has no DEP-5 Format line")
    files = [p for p in rest if "Files" in p]
    defined = {p["License"].split("\n")[0] for p in rest if "Files" not in p and "License" in p}
    check(files and files[0]["Files"] == "*", "the copyright file's first Files paragraph is not *")
    for p in files:
        check(p.get("Copyright"), f"copyright paragraph for {p['Files']} has no Copyright")
        name, _, text = p.get("License", "").partition("\n")
        for licence in re.split(r"\s+(?:and|or)\s+", name):
            check(text or licence in defined, f"the licence {licence} of {p['Files']} has no text")
    for licence in defined & COMMON_LICENSES:
        check(f"/usr/share/common-licenses/{licence}" in open(path, encoding="utf-8").read(),
              f"{licence} is not pointed at /usr/share/common-licenses")
    named = " ".join(p.get("License", "") + p.get("Comment", "") for p in files)
    for subject in ("OFL-1.1", "Apache-2.0", "libwebgpu_wrapper.so", "Inter"):
        check(subject in named, f"the copyright file does not cover {subject}")


def main():
    source_dir, build_dir = sys.argv[1:3]
    tools = ("dpkg-deb", "dpkg-shlibdeps", "lintian")
    if not all(shutil.which(tool) for tool in tools):
        print("skipped: needs " + ", ".join(tools) + " (scripts/setup.sh installs them)")
        sys.exit(77)
    out = tempfile.mkdtemp(prefix="squelm-package-")
    try:
        made = run([os.path.join(source_dir, "scripts", "package.sh"), "--no-build",
                    "--build-dir", build_dir, "--output", out])
        print(made.stdout + made.stderr)
        if not check(made.returncode == 0, "scripts/package.sh failed (lintian's findings above)"):
            return
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        if not check(len(debs) == 1, f"expected one package, found {debs}"):
            return
        deb = os.path.join(out, debs[0])

        # ---- name, version, dependencies ----
        control = paragraphs(run(["dpkg-deb", "-f", deb]).stdout)[0]
        version, arch = control.get("Version", ""), control.get("Architecture", "")
        check(debs[0] == f"squelm_{version}_{arch}.deb", f"{debs[0]} does not name version {version}")
        with open(os.path.join(source_dir, "CMakeLists.txt"), encoding="utf-8") as f:
            base = re.search(r"project\(squelm VERSION ([0-9.]+)", f.read()).group(1)
        check(re.fullmatch(re.escape(base) + r"([~+]git\d{8}\.\d{6}\.[0-9a-f]{7,})?", version),
              f"version {version} is not the project's {base} with an optional git suffix")
        depends = [d.strip() for d in control.get("Depends", "").split(",")]
        for wanted in ("libvulkan1", "mesa-vulkan-drivers | vulkan-icd"):
            check(wanted in depends, f"Depends lacks {wanted}: {depends}")
        check(any(d.startswith("libsdl2-2.0-0") for d in depends), f"Depends lacks what the binary links: {depends}")
        # Films open FFmpeg's libraries at run time, where dpkg-shlibdeps can't see them.
        for library in ("libavformat", "libavcodec", "libswscale", "libavutil"):
            check(any(re.match(library + r"\d+ \(>= ", d) for d in depends), f"Depends lacks {library}: {depends}")
        check(not any("webgpu" in d for d in depends), f"Depends names the private library: {depends}")
        check("xdg-utils" in control.get("Recommends", ""), "xdg-utils is not recommended")

        # ---- the unpacked tree ----
        root = os.path.join(out, "root")
        check(run(["dpkg-deb", "-x", deb, root]).returncode == 0, "dpkg-deb -x failed")
        binary = os.path.join(root, "usr/bin/squelm")
        library = os.path.join(root, "usr/lib/squelm/libwebgpu_wrapper.so")
        check(os.stat(binary).st_mode & 0o777 == 0o755, "usr/bin/squelm is not 0755")
        check(os.stat(library).st_mode & 0o777 == 0o644, "the WebGPU library is not 0644")
        for path in (binary, library):
            check(not has_symbol_table(path), f"{path} is not stripped")
        doc = os.path.join(root, "usr/share/doc/squelm")
        check_copyright(os.path.join(doc, "copyright"))
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt", encoding="utf-8") as f:
            top = f.readline()
        check(top.startswith(f"squelm ({version}) "), f"the changelog's latest entry is not {version}: {top!r}")
        check(os.path.isfile(os.path.join(root, "usr/share/xscreensaver/config/squelm.xml")),
              "the XScreenSaver settings page is not in the package")

        # ---- the stripped binary runs on the library unpacked beside it ----
        linked = run(["ldd", binary]).stdout
        webgpu = re.search(r"libwebgpu_wrapper\.so => (\S+)", linked)
        check(webgpu is not None and os.path.realpath(webgpu.group(1)) == os.path.realpath(library),
              "the unpacked binary does not load the library beside it: " + (webgpu.group(0) if webgpu else linked))
        quiet = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        answer = run([binary, "--version"], env=quiet)
        check(answer.returncode == 0 and answer.stdout.startswith(f"squelm {base}"),
              f"the packaged squelm --version fails: {answer.stdout}{answer.stderr}")
    finally:
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)
