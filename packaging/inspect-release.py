#!/usr/bin/env python3
"""What packaging/test-package-files.sh reads from a release that the shell cannot:

  inspect-release.py validate SCHEMA DOCUMENT   exit 0 if DOCUMENT (YAML or JSON) is valid
                                                against the JSON schema, else each error
  inspect-release.py json DOCUMENT.yaml         the YAML document as JSON, for jq
  inspect-release.py exe-version EXE            the product version of a PE file's version
                                                resource (VS_FIXEDFILEINFO), as a.b.c.d
  inspect-release.py spdx-rules DOCUMENT        exit 0 if the SPDX document keeps the rules
                                                of spdx_rules.py, else each one it breaks
  inspect-release.py expression TEXT...         exit 0 if each TEXT is a valid licence
                                                expression (no LicenseRef-s defined)

Validation is python3-jsonschema's, with the draft the schema names; YAML is read by
python3-yaml's safe loader, which types values as the manifests' readers do (1.0 would be
a number, not the string a version must be).
"""

import json
import struct
import sys

import yaml


def load(path):
    with open(path, encoding="utf-8") as document:
        return yaml.safe_load(document) if path.endswith(".yaml") else json.load(document)


def validate(schema_path, document_path):
    # Imported here: scripts/package.sh reads exe versions with this script, without the
    # test's python3-jsonschema.
    import jsonschema

    schema = load(schema_path)
    validator = jsonschema.validators.validator_for(schema)(schema)
    errors = sorted(validator.iter_errors(load(document_path)), key=lambda error: list(error.path))
    for error in errors:
        print(f"{document_path}: {'/'.join(map(str, error.path)) or '(top)'}: {error.message}")
    return 1 if errors else 0


def exe_version(path):
    """VS_FIXEDFILEINFO begins with the signature 0xFEEF04BD and a structure version; the
    product version follows the file version, as two DWORDs of two 16-bit parts each."""
    data = open(path, "rb").read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        print(f"{path}: no version resource", file=sys.stderr)
        return 1
    _, _, _, _, high, low = struct.unpack_from("<6I", data, at)
    print(f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}")
    return 0


def spdx_rules(document_path):
    import spdx_rules as rules

    faults = rules.document_faults(load(document_path))
    for fault in faults:
        print(f"{document_path}: {fault}")
    return 1 if faults else 0


def expressions(*texts):
    import spdx_rules as rules

    parser = rules.ExpressionParser(rules.load_list(rules.LICENSE_IDS) | rules.load_list(rules.DEPRECATED_IDS),
                                    rules.load_list(rules.EXCEPTION_IDS), set())
    faults = [fault for text in texts for fault in rules.expression_faults(text, parser)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def main(command, *args):
    if command == "validate" and len(args) == 2:
        return validate(*args)
    if command == "json" and len(args) == 1:
        print(json.dumps(load(args[0])))
        return 0
    if command == "exe-version" and len(args) == 1:
        return exe_version(args[0])
    if command == "spdx-rules" and len(args) == 1:
        return spdx_rules(args[0])
    if command == "expression" and args:
        return expressions(*args)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) > 1 else main(""))
