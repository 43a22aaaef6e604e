#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt, the notices of the libraries linked into the exes:

  third-party-notices.py BUILDINFO OUT

The licences of the MinGW-w64 runtime, winpthreads (MIT: "The above copyright notice and this
permission notice shall be included in all copies or substantial portions of the Software")
and GCC's runtime libraries ask for their notices to go with every copy of the program. Each
is given as the Debian package that supplied the linked files gives it, its copyright file
(/usr/share/doc/PACKAGE/copyright) whole and unchanged; packages with the same file share one
section. The packages are the ones dpkg says own the files the builds' compilers link
(debian_components.py), and each must be named in BUILDINFO with the version installed, so
the notices are those of exactly the toolchain BUILDINFO records. Windows line ends, as for
LICENSE.txt. Run by scripts/package.sh.
"""

import pathlib
import re
import sys

from debian_components import compiler_of, copyright_path, linked_components
from release_common import ARCHES

SEPARATOR = "=" * 78
HEADER = """Quiventhalmor: the notices of the third parties whose code is in Quiventhalmor.exe

Quiventhalmor.exe, for x64 and for x86, is linked statically with the MinGW-w64 runtime and
winpthreads and with GCC's runtime libraries, libstdc++ and libgcc. Their licences ask for
their notices to go with every copy of the program. They follow, each as the Debian package
that supplied the code gives them in its copyright file, for the package versions BUILDINFO
names. Quiventhalmor's own licence is in LICENSE.txt.
"""
PACKAGES_LINE = "Debian packages: "


def buildinfo_packages(path):
    """{package: version} of the "Debian packages:" list of a BUILDINFO."""
    text = pathlib.Path(path).read_text(encoding="utf-8")
    listing = text.split("\nDebian packages:\n", 1)
    if len(listing) != 2:
        raise RuntimeError(f"{path}: no Debian packages list")
    return dict(re.findall(r"^  (\S+) (\S+)$", listing[1], re.MULTILINE))


def sections(named):
    """[(text, [(package, version, [component names])])], one per distinct copyright file."""
    by_package = {}
    for arch in ARCHES:
        for component, package, facts, _, _ in linked_components(compiler_of(arch)):
            if named.get(package) != facts["version"]:
                raise RuntimeError(f"{package} {facts['version']} supplies {component.name} but BUILDINFO names "
                                   f"{package} {named.get(package, '(not at all)')}")
            names = by_package.setdefault((package, facts["version"]), [])
            if component.name not in names:
                names.append(component.name)
    by_text = {}
    for (package, version), names in sorted(by_package.items()):
        text = pathlib.Path(copyright_path(package)).read_text(encoding="utf-8")
        by_text.setdefault(text, []).append((package, version, names))
    return list(by_text.items())


def notices(named):
    parts = [HEADER]
    for text, packages in sections(named):
        components = sorted({name for _, _, names in packages for name in names})
        listed = ", ".join(f"{package} {version}" for package, version, _ in packages)
        parts.append(f"{SEPARATOR}\n{PACKAGES_LINE}{listed}\nIn Quiventhalmor.exe: {', '.join(components)}\n"
                     f"{SEPARATOR}\n\n{text}")
    return "\n".join(parts)


def main(buildinfo, out):
    text = notices(buildinfo_packages(buildinfo))
    pathlib.Path(out).write_bytes(text.replace("\n", "\r\n").encode("utf-8"))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: third-party-notices.py BUILDINFO OUT")
    try:
        main(*sys.argv[1:])
    except (OSError, RuntimeError) as error:
        sys.exit(f"third-party-notices.py: {error}")
