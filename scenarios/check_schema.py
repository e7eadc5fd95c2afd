#!/usr/bin/env python3
"""Holds scenario files to the format's JSON Schema (draft 2020-12) with a real validator.

  check_schema.py SCHEMA --scenarios DIR   every DIR/*.json validates; every DIR/errors/*.json is
                                           refused, except the few whose fault only zslsim can see
                                           (PARSER_ONLY), which must validate: the list stays true
  check_schema.py SCHEMA --valid FILE...   each FILE validates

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


def main(arguments):
    if len(arguments) < 3 or arguments[1] not in ("--scenarios", "--valid"):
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
