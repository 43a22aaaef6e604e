"""The libraries linked statically into the exes, as the Debian packages they came from.

cmake/QuivWindowsProgram.cmake links with -static -static-libgcc -static-libstdc++, so the
MinGW-w64 runtime, winpthreads, libstdc++ and libgcc are inside each exe, where no scanner
sees them. Each is found by the files the build's compiler links for it; the Debian package
is the one dpkg says owns them, and the licence what that package's copyright file says of
them: the License field of a machine-readable stanza, or, in GCC's prose file, the sentence
that names the runtime libraries. Where the file says neither, the licence is NOASSERTION.
"""

import os
import re
from dataclasses import dataclass

from release_common import run

# Debian's short licence names met in these copyright files, as SPDX identifiers.
DEBIAN_TO_SPDX = {"expat": "MIT", "ZPL-2.1": "ZPL-2.1"}
GCC_RUNTIME_SENTENCE = (
    r"The following runtime libraries are licensed under the terms of the GNU General Public "
    r"License \(v3 or later\) with version 3\.1 of the GCC Runtime Library Exception"
)


@dataclass(frozen=True)
class Component:
    key: str  # in SPDX ids
    name: str
    files: tuple  # as the compiler's -print-file-name finds them
    stanza: str = ""  # Files: pattern of a machine-readable copyright file
    gcc_library: str = ""  # a name in the list after GCC_RUNTIME_SENTENCE
    note: str = ""


COMPONENTS = (
    Component("mingw-w64-runtime", "MinGW-w64 runtime", ("crt2.o", "libmingw32.a", "libmingwex.a", "libmsvcrt.a"),
              stanza="*", note="the stanza for all files; its startup code (mingw-w64-crt/crt/) is public domain "
              "and its number conversions (gdtoa) carry the Lucent licence, which SPDX has no identifier for"),
    Component("winpthreads", "winpthreads", ("libwinpthread.a",), stanza="mingw-w64-libraries/winpthreads/*"),
    Component("libstdcxx", "libstdc++", ("libstdc++.a",), gcc_library="libstdc++-v3"),
    Component("libgcc", "libgcc", ("libgcc.a", "libgcc_eh.a"), gcc_library="libgcc"),
)


def dep5_fields(paragraph):
    fields, name = {}, None
    for line in paragraph.splitlines():
        if line[:1].isspace() and name:
            fields[name] += "\n" + line.strip()
        elif ":" in line:
            name, value = line.split(":", 1)
            fields[name] = value.strip()
    return fields


def stanza_license(text, pattern):
    for paragraph in re.split(r"\n[ \t]*\n", text):
        fields = dep5_fields(paragraph)
        if pattern in fields.get("Files", "").split():
            return DEBIAN_TO_SPDX.get(fields.get("License", "").split("\n")[0])
    return None


def gcc_runtime_license(text, library):
    match = re.search(GCC_RUNTIME_SENTENCE.replace(" ", r"\s+"), text)
    if not match:
        return None
    # The list follows the sentence's line, indented, up to the next paragraph at column 0.
    listing = []
    for line in text[match.end():].splitlines()[1:]:
        if line and not line[0].isspace():
            break
        listing.append(line)
    listed = re.search(rf"^\s*- {re.escape(library)}(\s|$)", "\n".join(listing), re.MULTILINE)
    return "GPL-3.0-or-later WITH GCC-exception-3.1" if listed else None


def declared_license(component, package):
    """The SPDX expression the package's copyright file gives for the component, or None."""
    path = f"/usr/share/doc/{package}/copyright"
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8", errors="replace") as copyright_file:
        text = copyright_file.read()
    if component.stanza:
        return stanza_license(text, component.stanza)
    return gcc_runtime_license(text, component.gcc_library)


def owning_package(path):
    """dpkg's answer for one file: "package[:arch]: path"; one package, or an error."""
    owners = run("dpkg-query", "-S", path).splitlines()[0].rsplit(": ", 1)[0]
    if "," in owners:
        raise RuntimeError(f"{path}: more than one Debian package owns it ({owners})")
    return owners.split(":")[0]


def package_facts(package):
    fields = run("dpkg-query", "-W", "-f=${Version}\t${Architecture}\t${source:Package}\t${source:Version}", package)
    return dict(zip(("version", "architecture", "source", "source_version"), fields.split("\t")))


def linked_components(compiler):
    """[(component, package, facts, files, licence or None)] for one compiler."""
    found = []
    for component in COMPONENTS:
        files = []
        for name in component.files:
            path = run(compiler, f"-print-file-name={name}").strip()
            if not os.path.isabs(path):
                raise RuntimeError(f"{compiler} does not find {name}")
            files.append(os.path.realpath(path))
        packages = {owning_package(path) for path in files}
        if len(packages) != 1:
            raise RuntimeError(f"{component.name}: files of several packages: {sorted(packages)}")
        package = packages.pop()
        found.append((component, package, package_facts(package), files, declared_license(component, package)))
    return found
