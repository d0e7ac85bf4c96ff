#!/bin/sh
# What help2man reads of one of our programs: help2man-input.sh NAME PROGRAM OPTION.
# --version becomes "NAME VERSION", the form help2man takes the page's name from; in --help the
# first line's "usage:" and the lines below it that start with the program's name become
# "Usage:" and "or:", the forms help2man makes the SYNOPSIS of. Everything else is as the
# program prints it.
set -e
name=$1
program=$2
shift 2
out=$("$program" "$@")
case $1 in
  --version)
    version=$(printf '%s\n' "$out" | sed -n '1s/.*[ v]\([0-9][0-9.]*\)$/\1/p')
    [ -n "$version" ] || { echo "help2man-input.sh: no version in: $out" >&2; exit 1; }
    printf '%s %s\n' "$name" "$version"
    ;;
  *)
    printf '%s\n' "$out" | sed -e '1s/^usage:/Usage:/' \
      -e "2,/^\$/s/^       $name /   or: $name /"
    ;;
esac
