#!/usr/bin/env python3
"""Holds scenario files to the format's JSON Schema (draft 2020-12) with a real validator.

  check_schema.py SCHEMA --scenarios DIR   every DIR/*.json validates; every DIR/errors/*.json is
                                           refused, except the few whose fault only zslsim can see
                                           (PARSER_ONLY), which must validate: the list stays true
  check_schema.py SCHEMA --valid FILE...   each FILE validates
  check_schema.py SCHEMA --doc FILE        the format's document (docs/scenario-format.md) names
                                           every key of the schema in its key tables and no other,
                                           every example there validates where its key stands, the
                                           step kinds are the schema's, and its complete example
                                           (the first json block) validates

Exit status 0 when all hold, 1 otherwise, 77 (skipped) when the jsonschema module is not installed.
"""
import glob
import json
import os
import sys

# Bad files whose fault is a relation between values in different places of the file, which JSON
# Schema cannot express; zslsim refuses them (the ScenarioError tests show it).
PARSER_ONLY = {
    "findhandle-unknown-seq": "the seq must name a frame that exists when the step runs, which the "
    "generated stream, the frames entries and earlier advance steps decide",
    "producing-more-than-frames": "producing may not exceed the number of frames that generate and "
    "frames make together",
    "render-stream-too-large": "the limit is on width times height, a product the schema cannot form",
    "stalled-complete-frame": "a stalled frame must be among the newest producing frames, which "
    "depends on its seq, the stream's length and producing",
}

SKIPPED = 77


def load_json(path):
    """The document, or None with the reason when the file is not JSON."""
    try:
        with open(path, encoding="utf-8") as file:
            return json.load(file), None
    except (OSError, ValueError) as problem:
        return None, str(problem)


def first_problem(validator, document):
    """The first schema violation as 'PLACE: MESSAGE', or None."""
    errors = sorted(validator.iter_errors(document), key=lambda error: list(error.absolute_path))
    if not errors:
        return None
    place = "".join("/" + str(token) for token in errors[0].absolute_path) or "/"
    message = errors[0].message
    # A message may quote the whole offending object; the start says enough.
    return place + ": " + (message if len(message) <= 200 else message[:200] + "...")


def check_valid(validator, paths, failures):
    for path in paths:
        document, why = load_json(path)
        problem = why if document is None else first_problem(validator, document)
        if problem is None:
            print("valid: " + path)
        else:
            failures.append(path + ": does not validate: " + problem)


def check_errors(validator, directory, failures):
    paths = sorted(glob.glob(os.path.join(directory, "*.json")))
    names = {os.path.splitext(os.path.basename(path))[0] for path in paths}
    for name in sorted(set(PARSER_ONLY) - names):
        failures.append(name + ": listed as parser-only but there is no " + name + ".json in " + directory)
    for path in paths:
        name = os.path.splitext(os.path.basename(path))[0]
        document, why = load_json(path)
        if document is None:
            print("refused (not JSON): " + path)
            continue
        problem = first_problem(validator, document)
        if name in PARSER_ONLY:
            if problem is None:
                print("parser-only (" + PARSER_ONLY[name] + "): " + path)
            else:
                failures.append(path + ": listed as parser-only, but the schema refuses it: " + problem +
                                "; take it off the list")
        elif problem is None:
            failures.append(path + ": a bad scenario the schema accepts")
        else:
            print("refused (" + problem + "): " + path)


def property_schemas(node, found):
    """Every property of every subschema: {key: [property schema, ...]}."""
    if isinstance(node, dict):
        properties = node.get("properties")
        for key, value in (properties.items() if isinstance(properties, dict) else []):
            found.setdefault(key, []).append(value)
            property_schemas(value, found)
        for keyword, value in node.items():
            if keyword != "properties":
                property_schemas(value, found)
    elif isinstance(node, list):
        for value in node:
            property_schemas(value, found)
    return found


def standalone(schema, subschema):
    """`subschema` as a schema of its own whose references still reach the document's definitions."""
    return dict(subschema, **{"$schema": schema["$schema"], "$defs": schema["$defs"]})


def doc_tables(text):
    """(header cells, rows of cells) of every table in a markdown text."""
    tables, rows = [], []
    for line in text.splitlines() + [""]:
        if line.startswith("|"):
            rows.append([cell.strip() for cell in line.strip().strip("|").split("|")])
        elif rows:
            tables.append((rows[0], [row for row in rows[2:]]))
            rows = []
    return tables


def backticked(cell):
    """The text between the backticks of a cell that is one code span, else None."""
    return cell[1:-1] if len(cell) > 1 and cell[0] == "`" and cell[-1] == "`" and "`" not in cell[1:-1] else None


def check_doc(validator_class, schema, path, failures):
    import re
    with open(path, encoding="utf-8") as file:
        text = file.read()
    candidates = property_schemas(schema, {})
    documented = set()
    for header, rows in doc_tables(text):
        if header[0] == "`do`":
            kinds = [backticked(row[0]) for row in rows]
            if kinds != schema["$defs"]["step"]["properties"]["do"]["enum"]:
                failures.append(path + ": the step kinds " + str(kinds) + " are not the schema's")
            documented.add("do")
            for row in rows:
                step = json.loads(backticked(row[-1]) or "null")
                if first_problem(validator_class(standalone(schema, schema["$defs"]["step"])), step) is not None:
                    failures.append(path + ": the example of step " + row[0] + " does not validate: " + row[-1])
            continue
        if header[0] != "key":
            continue
        for row in rows:
            key = backticked(row[0])
            if key is None:
                continue  # a row that refers to another table
            documented.add(key)
            example = backticked(row[-1])
            try:
                value = json.loads("{" + (example or "") + "}")
            except ValueError:
                value = None
            if not isinstance(value, dict) or list(value) != [key]:
                failures.append(path + ": the example of " + key + " is not \"" + key + "\": VALUE: " + row[-1])
                continue
            if key not in candidates:
                continue  # reported below
            if not any(first_problem(validator_class(standalone(schema, candidate)), value[key]) is None
                       for candidate in candidates[key]):
                failures.append(path + ": the example of " + key + " does not validate: " + row[-1])
    for key in sorted(set(candidates) - documented):
        failures.append(path + ": the schema's key " + key + " has no row in the document")
    for key in sorted(documented - set(candidates)):
        failures.append(path + ": the document's key " + key + " is not in the schema")
    example = re.search(r"```json\n(.*?)```", text, re.S)
    if example is None:
        failures.append(path + ": no complete example (a json block)")
    else:
        problem = first_problem(validator_class(schema), json.loads(example.group(1)))
        if problem is not None:
            failures.append(path + ": the complete example does not validate: " + problem)
    print("document: " + str(len(documented)) + " keys, each with an example: " + path)


def main(arguments):
    if len(arguments) < 3 or arguments[1] not in ("--scenarios", "--valid", "--doc"):
        print(__doc__, file=sys.stderr)
        return 1
    try:
        import jsonschema
    except ImportError:
        print("skipped: the Python module jsonschema is not installed (Debian: apt-get install "
              "python3-jsonschema; scripts/test installs it) for " + sys.executable)
        return SKIPPED
    schema, why = load_json(arguments[0])
    if schema is None:
        print(arguments[0] + ": " + why)
        return 1
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.exceptions.SchemaError as problem:
        print(arguments[0] + ": not a draft 2020-12 schema: " + problem.message)
        return 1
    validator = jsonschema.Draft202012Validator(schema)
    failures = []
    if arguments[1] == "--valid":
        check_valid(validator, arguments[2:], failures)
    elif arguments[1] == "--doc":
        check_doc(jsonschema.Draft202012Validator, schema, arguments[2], failures)
    else:
        directory = arguments[2]
        scenarios = [path for path in sorted(glob.glob(os.path.join(directory, "*.json")))
                     if not path.endswith(".schema.json")]
        if not scenarios:
            failures.append(directory + ": no scenario files")
        check_valid(validator, scenarios, failures)
        check_errors(validator, os.path.join(directory, "errors"), failures)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
