#!/bin/sh
# Stands in for wget where a test of the run's start or end needs a
# downloader that does what the real one never does. Given "-O FILE
# ADDRESS", it "fetches" ADDRESS by copying the file of the same last name
# from the directory $WGET_SOURCE into FILE, as it is there (a symbolic
# link stays a link, even one to nothing; a directory stays a directory),
# and exits 0; without such a file it exits 8, as wget does after an error
# answer. Other options are skipped; without -O the copy takes the
# address's last name.
out=
address=
while [ $# -gt 0 ]; do
  case $1 in
    -O) out=$2; shift 2 ;;
    -*) shift ;;
    *) address=$1; shift ;;
  esac
done
name=${address##*/}
source=$WGET_SOURCE/$name
if [ ! -e "$source" ] && [ ! -L "$source" ]; then
  exit 8
fi
out=${out:-$name}
/bin/rm -f -- "$out" && exec /bin/cp -R -P -- "$source" "$out"
