"""Snakemake wrapper for fasplice: edits a FASTA genome, with its chain and lifted annotation.

The command is run from an argument list, without a shell, so that paths with spaces or shell
characters reach fasplice as they are.
"""

import shlex
import subprocess
import sys


def named(items, name):
    """The path that a rule gave under `name`, or None where it gave none."""
    value = items.get(name)
    if value is None:
        return None
    if not isinstance(value, str):
        raise ValueError(f"fasplice wrapper: '{name}' takes one path, got {list(value)}")
    return value


def required(items, kind, name):
    value = named(items, name)
    if value is None:
        raise ValueError(f"fasplice wrapper: the rule gives no {kind} named '{name}'")
    return value


def edit_arguments(table, params):
    """The options that say what to edit: a table, or one insert at params start and end."""
    start, end = params.get("start"), params.get("end")
    record = params.get("record")
    if table is not None:
        if start is not None or end is not None or record is not None:
            raise ValueError(
                "fasplice wrapper: input 'table' replaces params 'start', 'end' and 'record'"
            )
        return ["--batch", table]
    if start is None or end is None:
        raise ValueError(
            "fasplice wrapper: give input 'table', or params 'start' and 'end' for one insert"
        )
    arguments = ["--start", str(start), "--end", str(end)]
    if record is not None:
        arguments += ["--record", str(record)]
    return arguments


def command_line(snakemake):
    inputs, outputs, params = snakemake.input, snakemake.output, snakemake.params
    arguments = [
        "fasplice",
        "--input",
        required(inputs, "input", "fasta"),
        "--insert",
        required(inputs, "input", "insert_fasta"),
        "--output",
        required(outputs, "output", "fasta"),
        "--threads",
        str(snakemake.threads),
    ]
    arguments += edit_arguments(named(inputs, "table"), params)
    annotation = named(inputs, "annotation")
    added_annotation = named(inputs, "added_annotation")
    lifted = named(outputs, "annotation")
    if (annotation is not None or added_annotation is not None) != (lifted is not None):
        raise ValueError(
            "fasplice wrapper: output 'annotation' (the lifted annotation) goes with input "
            "'annotation' or 'added_annotation', and each of those with it"
        )
    for option, path in (
        ("--annotation", annotation),
        ("--add-annotation", added_annotation),
        ("--lifted-annotation", lifted),
        ("--chain", named(outputs, "chain")),
    ):
        if path is not None:
            arguments += [option, path]
    return arguments + shlex.split(params.get("extra", ""))


def run(snakemake):
    arguments = command_line(snakemake)
    if snakemake.log:
        with open(snakemake.log[0], "w") as log:
            status = subprocess.run(arguments, stderr=log).returncode
    else:
        status = subprocess.run(arguments).returncode
    if status != 0:
        sys.exit(f"fasplice failed with status {status}: {shlex.join(arguments)}")


run(snakemake)  # noqa: F821 (the object that Snakemake gives a wrapper)
