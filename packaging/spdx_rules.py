"""The rules of SPDX 2.3 that its JSON schema cannot state, as SPDX's own validator
(spdx/tools-python, spdx_tools/spdx/validation/) applies them, for the ones this release's
document can break:

- every licence field is NOASSERTION, NONE or a licence expression by the grammar of SPDX 2.3
  Annex D, whose identifiers are on the SPDX licence list and exception list (Debian's
  node-spdx-license-ids and node-spdx-exceptions) or are LicenseRef-s the document defines;
- each LicenseRef- defined has an extracted text, and its id has the LicenseRef- form;
- a package with filesAnalyzed false CONTAINS no file and no file is CONTAINED_BY it
  ("package must contain no elements if files_analyzed is False"), and has no verification
  code and no licenseInfoFromFiles; one with filesAnalyzed true has a verification code, which
  is the one its files give (7.9);
- each external reference's type belongs to its category, and a purl or a CPE 2.3 name has the
  form the validator's expressions take;
- SPDX ids are unique, and every relationship names elements of the document.

Expression identifiers are compared without regard to letter case, operators with it, as
Annex D says.
"""

import hashlib
import json
import re

LICENSE_IDS = "/usr/share/nodejs/spdx-license-ids/index.json"
DEPRECATED_IDS = "/usr/share/nodejs/spdx-license-ids/deprecated.json"
EXCEPTION_IDS = "/usr/share/nodejs/spdx-exceptions/index.json"

IDSTRING = r"[A-Za-z0-9.-]+"
LICENSE_REF = re.compile(rf"^(DocumentRef-{IDSTRING}:)?LicenseRef-{IDSTRING}$")
TOKEN = re.compile(r"\s*(\(|\)|[A-Za-z0-9.+:-]+)")

# spdx_tools/spdx/model/package.py, CATEGORY_TO_EXTERNAL_PACKAGE_REF_TYPES.
REF_TYPES = {
    "SECURITY": {"cpe22Type", "cpe23Type", "advisory", "fix", "url", "swid"},
    "PACKAGE-MANAGER": {"maven-central", "npm", "nuget", "bower", "purl"},
    "PERSISTENT-ID": {"swh", "gitoid"},
}
PURL = re.compile(r"^pkg:.+(\/.+)?\/.+(@.+)?(\?.+)?(#.+)?$")
CPE23 = re.compile(
    r'^cpe:2\.3:[aho\*\-](:(((\?*|\*?)([a-zA-Z0-9\-\._]|([\\\*\?!"#$$%&\'\(\)\+,\/:;<=>@\[\]\^'
    r"`\{\|}~]))+(\?*|\*?))|[\*\-])){5}(:(([a-zA-Z]{2,3}(-([a-zA-Z]{2}|[0-9]{3}))?)|[\*\-]))(:(((\?*"
    r'|\*?)([a-zA-Z0-9\-\._]|([\\\*\?!"#$$%&\'\(\)\+,\/:;<=>@\[\]\^`\{\|}~]))+(\?*|\*?))|[\*\-])){4}$'
)


class ExpressionError(ValueError):
    """A licence expression that the grammar or the lists refuse."""


def load_list(path):
    with open(path, encoding="utf-8") as listing:
        return {name.lower() for name in json.load(listing)}


class ExpressionParser:
    """A recursive descent parser of SPDX 2.3 Annex D:
         compound := and-expr ("OR" and-expr)*
         and-expr := with-expr ("AND" with-expr)*
         with-expr := simple ("WITH" exception-id)? | "(" compound ")"
         simple   := license-id ["+"] | license-ref
    AND binds tighter than OR, as Annex D's order of precedence says."""

    def __init__(self, licenses, exceptions, refs):
        self.licenses, self.exceptions, self.refs = licenses, exceptions, refs

    def parse(self, text):
        self.tokens, self.at = self.tokenize(text), 0
        if not self.tokens:
            raise ExpressionError("empty")
        self.compound()
        if self.at != len(self.tokens):
            raise ExpressionError(f"unexpected {self.tokens[self.at]!r}")

    @staticmethod
    def tokenize(text):
        tokens, at = [], 0
        while at < len(text):
            if text[at:].strip() == "":
                break
            match = TOKEN.match(text, at)
            if not match:
                raise ExpressionError(f"unexpected character {text[at:].lstrip()[:1]!r}")
            tokens.append(match.group(1))
            at = match.end()
        return tokens

    def peek(self):
        return self.tokens[self.at] if self.at < len(self.tokens) else None

    def take(self):
        token = self.peek()
        if token is None:
            raise ExpressionError("ends too soon")
        self.at += 1
        return token

    def compound(self):
        self.and_expression()
        while self.peek() == "OR":
            self.take()
            self.and_expression()

    def and_expression(self):
        self.with_expression()
        while self.peek() == "AND":
            self.take()
            self.with_expression()

    def with_expression(self):
        if self.peek() == "(":
            self.take()
            self.compound()
            if self.take() != ")":
                raise ExpressionError("a ( without its )")
            return
        self.simple()
        if self.peek() == "WITH":
            self.take()
            exception = self.take()
            if exception.lower() not in self.exceptions:
                raise ExpressionError(f"{exception!r} is not an SPDX licence exception")

    def simple(self):
        token = self.take()
        if token in ("AND", "OR", "WITH", ")") or token.upper() in ("AND", "OR", "WITH"):
            raise ExpressionError(f"a licence wanted, got {token!r}")
        if LICENSE_REF.match(token):
            if token.startswith("LicenseRef-") and token not in self.refs:
                raise ExpressionError(f"{token} is not defined in hasExtractedLicensingInfos")
            return
        name = token[:-1] if token.endswith("+") else token
        if name.lower() not in self.licenses:
            raise ExpressionError(f"{token!r} is not an SPDX licence identifier")


def expression_faults(text, parser):
    if text in ("NOASSERTION", "NONE"):
        return []
    try:
        parser.parse(text)
    except ExpressionError as error:
        return [f"{text!r}: {error}"]
    return []


def licence_fields(document):
    """(where, expression) of every licence field of the document."""
    for package in document.get("packages", []):
        for field in ("licenseConcluded", "licenseDeclared"):
            if field in package:
                yield f"package {package['SPDXID']} {field}", package[field]
        for text in package.get("licenseInfoFromFiles", []):
            yield f"package {package['SPDXID']} licenseInfoFromFiles", text
    for entry in document.get("files", []):
        if "licenseConcluded" in entry:
            yield f"file {entry['SPDXID']} licenseConcluded", entry["licenseConcluded"]
        for text in entry.get("licenseInfoInFiles", []):
            yield f"file {entry['SPDXID']} licenseInfoInFiles", text


def verification_code(files):
    sums = sorted(next(c["checksumValue"].lower() for c in entry["checksums"] if c["algorithm"] == "SHA1")
                  for entry in files)
    return hashlib.sha1("".join(sums).encode("ascii")).hexdigest()


def package_faults(document):
    faults = []
    files = {entry["SPDXID"]: entry for entry in document.get("files", [])}
    relations = document.get("relationships", [])
    for package in document.get("packages", []):
        spdx_id = package["SPDXID"]
        contained = [r["relatedSpdxElement"] for r in relations if r["relationshipType"] == "CONTAINS"
                     and r["spdxElementId"] == spdx_id and r["relatedSpdxElement"] in files]
        contained += [r["spdxElementId"] for r in relations if r["relationshipType"] == "CONTAINED_BY"
                      and r["relatedSpdxElement"] == spdx_id and r["spdxElementId"] in files]
        if not package.get("filesAnalyzed", True):
            if contained:
                faults.append(f"package {spdx_id}: filesAnalyzed is false but it contains {sorted(set(contained))}")
            for field in ("packageVerificationCode", "licenseInfoFromFiles"):
                if field in package:
                    faults.append(f"package {spdx_id}: {field} with filesAnalyzed false")
        else:
            code = package.get("packageVerificationCode", {}).get("packageVerificationCodeValue")
            if code is None:
                faults.append(f"package {spdx_id}: filesAnalyzed is true but it has no packageVerificationCode")
            elif code != verification_code([files[name] for name in dict.fromkeys(contained)]):
                faults.append(f"package {spdx_id}: packageVerificationCode {code} is not the one its files give")
        for ref in package.get("externalRefs", []):
            faults += reference_faults(spdx_id, ref)
    return faults


def reference_faults(spdx_id, ref):
    category, kind, locator = ref["referenceCategory"], ref["referenceType"], ref["referenceLocator"]
    if category == "OTHER":
        return [f"package {spdx_id}: OTHER reference {locator!r} has a space"] if " " in locator else []
    if kind not in REF_TYPES.get(category, ()):
        return [f"package {spdx_id}: reference type {kind} is not one of category {category}"]
    pattern = {"purl": PURL, "cpe23Type": CPE23}.get(kind)
    if pattern and not pattern.match(locator):
        return [f"package {spdx_id}: {kind} {locator!r} does not have its form"]
    return []


def document_faults(document):
    """Each rule the document breaks, as a line."""
    faults = []
    extracted = document.get("hasExtractedLicensingInfos", [])
    refs = set()
    for info in extracted:
        ref = info.get("licenseId", "")
        if not LICENSE_REF.match(ref) or not ref.startswith("LicenseRef-"):
            faults.append(f"extracted licence {ref!r}: not of the form LicenseRef-idstring")
        if not info.get("extractedText", "").strip():
            faults.append(f"extracted licence {ref}: no extractedText")
        if ref in refs:
            faults.append(f"extracted licence {ref}: defined twice")
        refs.add(ref)
    parser = ExpressionParser(load_list(LICENSE_IDS) | load_list(DEPRECATED_IDS), load_list(EXCEPTION_IDS), refs)
    for where, text in licence_fields(document):
        faults += [f"{where}: {fault}" for fault in expression_faults(text, parser)]
    faults += package_faults(document)
    ids = [document["SPDXID"]] + [e["SPDXID"] for key in ("packages", "files") for e in document.get(key, [])]
    faults += [f"SPDX id {name} used twice" for name in sorted({i for i in ids if ids.count(i) > 1})]
    known = set(ids)
    for relation in document.get("relationships", []):
        for end in (relation["spdxElementId"], relation["relatedSpdxElement"]):
            if end not in known and end not in ("NONE", "NOASSERTION"):
                faults.append(f"relationship {relation['relationshipType']} names {end}, which the document lacks")
    return faults
