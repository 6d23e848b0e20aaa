# Rewrites the installed README.md in place: each link to a file of the
# source tree becomes the file's name in backquotes (a manual page's name
# stays as it is: the page is installed), and a paragraph under the title
# says where those files are.
use strict;
use warnings;

my $file = shift or die "usage: readme-links.pl README.md\n";
open(my $in, '<', $file) or die "$file: $!\n";
my $text = do { local $/; <$in> };
close($in);

$text =~ s{\[([^\]]*)\]\((?![a-z]+:)([^)#]*)[^)]*\)}{
    my ($words, $path) = ($1, $2);
    (my $bare = $words) =~ tr/`//d;
    $bare =~ /\(\d\)\z/ ? $words
      : $bare eq $path || $path =~ m{/\Q$bare\E\z} ? "`$path`"
      :                   "$words: `$path`";
}ge;
die "$file: a link is left\n" if $text =~ /\]\((?![a-z]+:)/;

my $note = <<'NOTE';
The files this page names in backquotes (`doc/...`, `examples/...`) are
in the source package (`apt-get source r-ediv32`, or the release
tarball), not installed. Installed are the manual pages qpi-info(1) and
qpi-descfile(5), QPI_GetInfo(3) in libr-ediv32-dev, and README.Debian
and the example description files in libr-ediv32-1.
NOTE
$text =~ s/\A(.*\n)/$1\n$note/ or die "$file: no title\n";

open(my $out, '>', $file) or die "$file: $!\n";
print $out $text;
close($out) or die "$file: $!\n";
