# bash completion for fasplice: option names, and file names after the options that take a path.
_fasplice() {
  local current=${COMP_WORDS[COMP_CWORD]} option=${COMP_WORDS[COMP_CWORD - 1]} after_equals=
  # bash splits "--input=file" at the '=' into "--input", "=" and "file".
  if [[ $current == = ]]; then
    current='' after_equals=1
  elif [[ $option == = && $COMP_CWORD -ge 2 ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]} after_equals=1
  fi

  # Every leading part that names one option is accepted, so -o and --inp take a path too.
  # (a number for -thr: nothing to offer, as for the positions)
  case $option in
    -in | -is | -o | -ou | -out | --inp | --inpu | --input | --ins | --inse | --inser | --insert | \
      --o | --ou | --out | --outp | --outpu | --output | \
      -c | -ch | -cha | -chai | -chain | --c | --ch | --cha | --chai | --chain | \
      -un | -und | -undo | --un* | \
      -an | -ann | --an | --ann | --anno* | -ad | -add | --ad | --add* | \
      -l | -li | -lif | -lift | --l | --li* | -b | -ba | -bat | --b* | -fv | --from-v* | -fx | --rep* | \
      -match | --m* )
      compopt -o filenames 2>/dev/null # refused when called outside completion
      mapfile -t COMPREPLY < <(compgen -f -- "$current")
      return
      ;;
    -s | -st | -sta | -star | -start | --s | --st | --sta | --star | --start | \
      -e | -en | -end | --e | --en | --end | -t | -th | -thr | --t | --th* | \
      -re | -rec | --rec* | -g | -ge | -gen | -gene | --g* | -n | -ne | -new | --n* | -fs | --fo*)
      return # a position, a record, a gene or a sample name: nothing to offer
      ;;
    -uh | --us*)
      mapfile -t COMPREPLY < <(compgen -W '1 2' -- "$current")
      return
      ;;
    -p | -pa | -par | -part | --p | --pa*)
      mapfile -t COMPREPLY < <(compgen -W 'split drop stretch' -- "$current")
      return
      ;;
  esac

  if [[ -z $after_equals && ($current == -* || -z $current) ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-in --input -is --insert -start --start -end --end
      -out --output -thr --threads -chain --chain -undo --undo-chain -wi --with-index -ann --annotation -lift --lifted-annotation
      -add --add-annotation -rec --record -rc --reverse-complement -bat --batch -part --partial
      -gene --gene -new --new-record -fv --from-vcf -fs --for-sample -uh --use-haplotype
      -kf --keep-filtered -fx --report -dry --dry-run -match --match-arms -h --help
      -version --version' -- "$current")
  fi
}
complete -F _fasplice fasplice
