"""The libraries linked statically into the exes, as the Debian packages they came from.

cmake/QuivWindowsProgram.cmake links with -static -static-libgcc -static-libstdc++, so the
MinGW-w64 runtime, winpthreads, libstdc++ and libgcc are inside each exe, where no scanner
sees them. Each is found by the files the build's compiler links for it; the Debian package
is the one dpkg says owns them, and the licence what that package's copyright file says of
them: the License fields of the machine-readable stanzas that cover the parts linked, or, in
GCC's prose file, the sentence that names the runtime libraries. A Debian licence name with no
SPDX identifier becomes a LicenseRef- with the text the copyright file gives for it.
"""

import os
import pathlib
import re
from dataclasses import dataclass

from release_common import run

# Debian's short licence names met in the stanzas read here, as SPDX identifiers. Any other
# name becomes LicenseRef-<name>, its text taken from the copyright file.
DEBIAN_TO_SPDX = {"expat": "MIT", "ZPL-2.1": "ZPL-2.1"}
GCC_RUNTIME_SENTENCE = (
    r"The following runtime libraries are licensed under the terms of the GNU General Public "
    r"License \(v3 or later\) with version 3\.1 of the GCC Runtime Library Exception"
)
GCC_RUNTIME_LICENSE = "GPL-3.0-or-later WITH GCC-exception-3.1"


@dataclass(frozen=True)
class Component:
    key: str  # in SPDX ids
    name: str
    files: tuple  # as the compiler's -print-file-name finds them
    stanzas: tuple = ()  # Files: patterns of a machine-readable copyright file
    gcc_library: str = ""  # a name in the list after GCC_RUNTIME_SENTENCE
    cpe_product: str = ""  # vendor:product of NVD's CPE dictionary
    note: str = ""


# The runtime's stanzas: the one for all files, the startup code (public domain), and the
# number conversions of gdtoa and mingw_pformat.c (Lucent; two of its files David M. Gay's),
# which printf and strtod bring into every exe.
COMPONENTS = (
    Component("mingw-w64-runtime", "MinGW-w64 runtime", ("crt2.o", "libmingw32.a", "libmingwex.a", "libmsvcrt.a"),
              stanzas=("*", "mingw-w64-crt/crt/*", "mingw-w64-crt/gdtoa/*", "mingw-w64-crt/gdtoa/qnan.c"),
              cpe_product="mingw-w64_project:mingw-w64",
              note="the stanzas for all files, the startup code (mingw-w64-crt/crt/) and the number conversions "
              "(mingw-w64-crt/gdtoa/, mingw_pformat.c)"),
    Component("winpthreads", "winpthreads", ("libwinpthread.a",), stanzas=("mingw-w64-libraries/winpthreads/*",),
              cpe_product="mingw-w64_project:mingw-w64"),
    Component("libstdcxx", "libstdc++", ("libstdc++.a",), gcc_library="libstdc++-v3", cpe_product="gnu:gcc"),
    Component("libgcc", "libgcc", ("libgcc.a", "libgcc_eh.a"), gcc_library="libgcc", cpe_product="gnu:gcc"),
)


@dataclass(frozen=True)
class Licence:
    expression: str  # SPDX, or None when the file does not say
    extracted: tuple  # (LicenseRef-id, Debian name, text) for each name SPDX has no identifier for


def dep5_paragraphs(text):
    """Each paragraph of a machine-readable copyright file as {field: value}, continuation
    lines kept as lines (a lone " ." is an empty line)."""
    paragraphs = []
    for paragraph in re.split(r"\n[ \t]*\n", text):
        fields, name = {}, None
        for line in paragraph.splitlines():
            if line[:1].isspace() and name:
                fields[name] += "\n" + ("" if line.strip() == "." else line.strip())
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        if fields:
            paragraphs.append(fields)
    return paragraphs


def licence_ref(debian_name):
    return "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", debian_name)


def licence_text(paragraphs, debian_name, stanza_body):
    """The text of a licence: the stanza's own, else the stand-alone License paragraph's."""
    if stanza_body.strip():
        return stanza_body.strip("\n")
    for fields in paragraphs:
        if "Files" not in fields and fields.get("License", "").split("\n")[0] == debian_name:
            body = fields["License"].split("\n", 1)
            if len(body) == 2 and body[1].strip():
                return body[1].strip("\n")
    return None


def stanza_licence(text, patterns):
    paragraphs = dep5_paragraphs(text)
    terms, extracted = [], []
    for pattern in patterns:
        stanza = next((fields for fields in paragraphs if pattern in fields.get("Files", "").split()), None)
        if stanza is None or "License" not in stanza:
            return None
        name, _, body = stanza["License"].partition("\n")
        if name in DEBIAN_TO_SPDX:
            term = DEBIAN_TO_SPDX[name]
        else:
            term = licence_ref(name)
            licence = licence_text(paragraphs, name, body)
            if licence is None:
                return None
            if term not in (ref for ref, _, _ in extracted):
                extracted.append((term, name, licence))
        if term not in terms:
            terms.append(term)
    return Licence(" AND ".join(terms), tuple(extracted))


def gcc_runtime_licence(text, library):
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
    return Licence(GCC_RUNTIME_LICENSE, ()) if listed else None


def copyright_path(package):
    return f"/usr/share/doc/{package}/copyright"


def declared_licence(component, package):
    """The Licence the package's copyright file gives for the component, or None."""
    path = copyright_path(package)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8", errors="replace") as copyright_file:
        text = copyright_file.read()
    if component.stanzas:
        return stanza_licence(text, component.stanzas)
    return gcc_runtime_licence(text, component.gcc_library)


def owning_package(path):
    """dpkg's answer for one file: "package[:arch]: path"; one package, or an error."""
    owners = run("dpkg-query", "-S", path).splitlines()[0].rsplit(": ", 1)[0]
    if "," in owners:
        raise RuntimeError(f"{path}: more than one Debian package owns it ({owners})")
    return owners.split(":")[0]


def package_facts(package):
    fields = run("dpkg-query", "-W", "-f=${Version}\t${Architecture}\t${source:Package}\t${source:Version}", package)
    return dict(zip(("version", "architecture", "source", "source_version"), fields.split("\t")))


def upstream_version(component, facts):
    """The upstream project's version for its CPE: GCC's from the compiler package's version
    (12.2.0-14+deb12u1+25.2+b1 is GCC 12.2.0), MinGW-w64's from its source's (10.0.0-3)."""
    version = facts["version"] if component.cpe_product == "gnu:gcc" else facts["source_version"]
    return re.sub(r"^[0-9]+:", "", version).split("-")[0]


def compiler_of(arch):
    """The C++ compiler CMake found for the build that made the exe (the toolchain file names it)."""
    found = sorted(pathlib.Path(f"build/mingw-{arch}/CMakeFiles").glob("*/CMakeCXXCompiler.cmake"))
    if len(found) != 1:
        raise RuntimeError(f"build/mingw-{arch}: one CMakeFiles/*/CMakeCXXCompiler.cmake wanted, found {len(found)}")
    return re.search(r'^set\(CMAKE_CXX_COMPILER "([^"]+)"\)$', found[0].read_text(), re.MULTILINE).group(1)


def linked_components(compiler):
    """[(component, package, facts, files, Licence or None)] for one compiler."""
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
        found.append((component, package, package_facts(package), files, declared_licence(component, package)))
    return found
