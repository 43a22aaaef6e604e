#!/usr/bin/env python3
"""Writes the SPDX 2.3 document of a built release, DIST/Quiventhalmor-VERSION.spdx.json:

  spdx-document.py DIST VERSION STAGE COMMIT EPOCH [DOWNLOAD_URL]

It describes the two MSIs, the ZIP and the two Intune packages (packages, with their SHA-256
and package URLs), every file the MSIs and the ZIP hold (as STAGE holds them, that is as they
went into the packages), the source (COMMIT) the exes were built from, and the libraries
linked statically into each exe as the Debian packages they came from (debian_components.py),
in the three forms scanners match: a package URL with the Debian source package as its
upstream= qualifier (Grype), sourceInfo "built package from: SOURCE VERSION" (Trivy) and, for
GCC and MinGW-w64, a CPE 2.3 name (Dependency-Track and NVD). Licences with no SPDX identifier
are LicenseRef- entries with the text the Debian copyright file gives. A package that contains
files says filesAnalyzed: true and carries their verification code (SPDX 2.3, 7.8 and 7.9);
one that contains none says false. "created" is EPOCH (SOURCE_DATE_EPOCH, the commit's time)
and the document's namespace follows from the packages' digests, so two builds of one commit
write the same bytes. DOWNLOAD_URL, where the packages are published, is NOASSERTION when not
given. Run by scripts/package.sh; the JSON comes from the json module. The exes' compilers are
read from build/mingw-ARCH/, the builds that made them.
"""

import hashlib
import json
import pathlib
import sys
import urllib.parse
import uuid
from datetime import datetime, timezone

from debian_components import compiler_of, linked_components, upstream_version
from release_common import (ARCHES, AUTHORS, COPYRIGHT, INSTALL_NAME, LICENSE_NAME, NOTICES_NAME, digest,
                            intunewin_name, msi_name, msi_properties, zip_name)

SUPPLIER = f"Organization: {AUTHORS}"


def checksums(path):
    # SPDX 2.3, 8.4: a file's SHA1 is mandatory; SHA256 is what everything else here states.
    return [{"algorithm": name.upper(), "checksumValue": digest(path, name)} for name in ("sha1", "sha256")]


def distro():
    fields = dict(line.split("=", 1) for line in pathlib.Path("/etc/os-release").read_text().splitlines() if "=" in line)
    return f"{fields.get('ID', 'debian').strip(chr(34))}-{fields.get('VERSION_ID', '').strip(chr(34))}"


def quote(text):
    # A package URL escapes the "+", ":" and "@" of Debian's names and versions.
    return urllib.parse.quote(text, safe="")


def purl(package, facts):
    """pkg:deb with its qualifiers sorted, as the purl rules order them; upstream= is
    the source package, with its version where it differs from the binary package's."""
    source = facts["source"]
    upstream = source if facts["source_version"] == facts["version"] else f"{source}@{facts['source_version']}"
    return (f"pkg:deb/debian/{quote(package)}@{quote(facts['version'])}?arch={facts['architecture']}"
            f"&distro={distro()}&upstream={quote(upstream)}")


def release_purl(path, version, download_url):
    """pkg:generic for the release's own packages: the architecture, the digest and, where known,
    the download address tell the five packages of one version apart."""
    qualifiers = [f"arch={arch}" for arch in ARCHES if f"-{arch}." in path.name]
    qualifiers.append(f"checksum=sha256:{digest(path)}")
    if download_url:
        qualifiers.append(f"download_url={quote(download_url + '/' + path.name)}")
    return f"pkg:generic/quiventhalmor@{quote(version)}?" + "&".join(qualifiers)


def verification_code(file_entries):
    """SPDX 2.3, 7.9: the SHA-1 of the files' SHA-1s, sorted, in lower-case hex, concatenated."""
    sums = sorted(next(c["checksumValue"] for c in entry["checksums"] if c["algorithm"] == "SHA1")
                  for entry in file_entries)
    return {"packageVerificationCodeValue": hashlib.sha1("".join(sums).encode("ascii")).hexdigest()}


def release_package(spdx_id, path, purpose, summary, version, download_url, contained=None):
    package = {
        "SPDXID": spdx_id,
        "name": "Quiventhalmor",
        "versionInfo": version,
        "packageFileName": path.name,
        "supplier": SUPPLIER,
        "downloadLocation": f"{download_url}/{path.name}" if download_url else "NOASSERTION",
        "filesAnalyzed": contained is not None,
        "checksums": [{"algorithm": "SHA256", "checksumValue": digest(path)}],
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "MIT",
        "copyrightText": COPYRIGHT,
        "summary": summary,
        "primaryPackagePurpose": purpose,
        "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                          "referenceLocator": release_purl(path, version, download_url)}],
    }
    if contained is not None:
        package["packageVerificationCode"] = verification_code(contained)
    return package


def component_package(arch, component, package, facts, files, licence):
    refs = [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl", "referenceLocator": purl(package, facts)}]
    if component.cpe_product:
        cpe = f"cpe:2.3:a:{component.cpe_product}:{upstream_version(component, facts)}:*:*:*:*:*:*:*"
        refs.append({"referenceCategory": "SECURITY", "referenceType": "cpe23Type", "referenceLocator": cpe})
    return {
        "SPDXID": f"SPDXRef-{component.key}-{arch}",
        "name": component.name,
        "versionInfo": facts["version"],
        "supplier": "Organization: Debian",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": licence.expression if licence else "NOASSERTION",
        "licenseComments": f"from /usr/share/doc/{package}/copyright" + (f": {component.note}" if component.note else ""),
        "copyrightText": "NOASSERTION",
        # Trivy's form, from which it reads the source package.
        "sourceInfo": f"built package from: {facts['source']} {facts['source_version']}",
        "comment": f"Debian package {package} {facts['version']}, linked statically into {arch}/Quiventhalmor.exe from "
        + ", ".join(files),
        "primaryPackagePurpose": "LIBRARY",
        "externalRefs": refs,
    }


def file_entry(spdx_id, name, path, file_type, licence, comment):
    return {
        "SPDXID": spdx_id,
        "fileName": f"./{name}",
        "checksums": checksums(path),
        "fileTypes": [file_type],
        "licenseConcluded": licence,
        "copyrightText": COPYRIGHT if licence == "MIT" else "NOASSERTION",
        "comment": comment,
    }


def relation(a, kind, b):
    return {"spdxElementId": a, "relationshipType": kind, "relatedSpdxElement": b}


def source_package(commit):
    return {
        "SPDXID": "SPDXRef-source",
        "name": "Quiventhalmor source",
        "versionInfo": commit,
        "supplier": SUPPLIER,
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "MIT",
        "copyrightText": COPYRIGHT,
        "sourceInfo": f"git commit {commit}",
        "primaryPackagePurpose": "SOURCE",
        "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                          "referenceLocator": f"pkg:generic/quiventhalmor-source@{quote(commit.split()[0])}"}],
    }


def contents(dist, version, stage, download_url):
    """The packages and files of the release itself, and what contains what."""
    dist, stage = pathlib.Path(dist), pathlib.Path(stage)
    shared = [
        file_entry("SPDXRef-license", LICENSE_NAME, stage / LICENSE_NAME, "TEXT", "MIT",
                   "the licence, in the ZIP and installed beside the exe by each MSI"),
        file_entry("SPDXRef-notices", NOTICES_NAME, stage / NOTICES_NAME, "TEXT", "NOASSERTION",
                   "the notices of the libraries linked into the exes, from their Debian copyright files; in the ZIP "
                   "and installed beside the exe by each MSI"),
    ]
    exes = {}
    for arch in ARCHES:
        bits = "64" if arch == "x64" else "32"
        exes[arch] = file_entry(f"SPDXRef-exe-{arch}", f"{arch}/Quiventhalmor.exe", stage / arch / "Quiventhalmor.exe",
                                "BINARY", "NOASSERTION",
                                f"the service's program for {bits}-bit Windows, in the ZIP and the {arch} MSI")
    install = file_entry("SPDXRef-install", INSTALL_NAME, stage / INSTALL_NAME, "DOCUMENTATION", "MIT",
                         "how to install by hand, in the ZIP")
    files = [install, *shared, *exes.values()]
    packages = [release_package("SPDXRef-zip", dist / zip_name(version), "ARCHIVE", "both exes, the licence, the "
                                "notices and INSTALL.txt, for installing by hand", version, download_url, files)]
    relations = [relation("SPDXRef-zip", "CONTAINS", entry["SPDXID"]) for entry in files]
    for arch in ARCHES:
        msi = f"SPDXRef-msi-{arch}"
        bits = "64" if arch == "x64" else "32"
        msi_files = [exes[arch], *shared]
        packages.append(release_package(msi, dist / msi_name(version, arch), "INSTALL",
                                        f"Windows Installer package for {bits}-bit Windows", version, download_url,
                                        msi_files))
        relations += [relation(msi, "CONTAINS", entry["SPDXID"]) for entry in msi_files]
        relations.append(relation(exes[arch]["SPDXID"], "GENERATED_FROM", "SPDXRef-source"))
    for arch in ARCHES:
        wrapped = f"SPDXRef-intunewin-{arch}"
        packages.append(release_package(wrapped, dist / intunewin_name(version, arch), "INSTALL",
                                        f"the {arch} MSI as an Intune Win32 app", version, download_url))
        relations.append(relation(wrapped, "CONTAINS", f"SPDXRef-msi-{arch}"))
    return packages, files, relations


def linked(arch):
    found = linked_components(compiler_of(arch))
    packages = [component_package(arch, *parts) for parts in found]
    relations = [relation(f"SPDXRef-exe-{arch}", "STATIC_LINK", package["SPDXID"]) for package in packages]
    return packages, relations, [ref for *_, licence in found if licence for ref in licence.extracted]


def extracted_licences(found):
    """hasExtractedLicensingInfos, each LicenseRef- once: one name with two texts would be two licences."""
    by_id = {}
    for ref, name, text in found:
        if by_id.setdefault(ref, (name, text)) != (name, text):
            raise RuntimeError(f"{ref}: two different texts in the copyright files")
    return [{"licenseId": ref, "name": name, "extractedText": text,
             "comment": "the text of Debian's copyright file of the MinGW-w64 runtime's package"}
            for ref, (name, text) in by_id.items()]


def document(dist, version, stage, commit, epoch, download_url=""):
    release, files, relations = contents(dist, version, stage, download_url)
    described = [relation("SPDXRef-DOCUMENT", "DESCRIBES", package["SPDXID"]) for package in release]
    # The namespace is unique to these packages' bytes (signed or not) and the same for a rebuild.
    upgrade_code = uuid.UUID(msi_properties(pathlib.Path(dist) / msi_name(version, ARCHES[0]))["UpgradeCode"])
    sums = " ".join(package["checksums"][0]["checksumValue"] for package in release)
    packages = release + [source_package(commit)]
    extracted = []
    for arch in ARCHES:
        more_packages, more_relations, more_extracted = linked(arch)
        packages += more_packages
        relations += more_relations
        extracted += more_extracted
    created = datetime.fromtimestamp(int(epoch), timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    return {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"Quiventhalmor-{version}",
        "documentNamespace": f"https://spdx.org/spdxdocs/Quiventhalmor-{version}-{uuid.uuid5(upgrade_code, 'SPDX ' + sums)}",
        "creationInfo": {"created": created, "creators": [SUPPLIER, "Tool: Quiventhalmor-scripts-package.sh"]},
        "hasExtractedLicensingInfos": extracted_licences(extracted),
        "packages": packages,
        "files": files,
        "relationships": described + relations,
    }


def main(dist, version, *rest):
    path = pathlib.Path(dist) / f"Quiventhalmor-{version}.spdx.json"
    text = json.dumps(document(dist, version, *rest), indent=2, ensure_ascii=True) + "\n"
    path.write_text(text, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    if len(sys.argv) not in (6, 7):
        sys.exit("usage: spdx-document.py DIST VERSION STAGE COMMIT EPOCH [DOWNLOAD_URL]")
    main(*sys.argv[1:])
