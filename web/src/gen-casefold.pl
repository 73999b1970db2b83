#!/usr/bin/perl
# Writes casefold_table.cpp: Unicode's simple case folding (the C and S
# entries of CaseFolding.txt, from Perl's Unicode::UCD) as pairs sorted by
# the code point folded, for every code point outside ASCII.
#   perl web/src/gen-casefold.pl > web/src/casefold_table.cpp
use strict;
use warnings;
use Unicode::UCD qw(all_casefolds);

my $folds = all_casefolds();
my @pairs;
for my $code (sort { $a <=> $b } keys %$folds) {
  my $entry = $folds->{$code};
  next unless $entry->{status} eq 'C' || $entry->{status} eq 'S';
  next if $code < 0x80;
  push @pairs, sprintf('{0x%04X, 0x%04X}', $code, hex $entry->{simple});
}
my $version = Unicode::UCD::UnicodeVersion();
print "// Unicode $version simple case folding outside ASCII, written by gen-casefold.pl.\n";
print "#include \"casefold.h\"\n\nnamespace trovink::web {\n\n";
print "const CaseFold kCaseFolds[] = {\n";
for (my $i = 0; $i < @pairs; $i += 6) {
  print '    ', join(', ', @pairs[$i .. ($i + 5 < $#pairs ? $i + 5 : $#pairs)]), ",\n";
}
print "};\nconst std::size_t kCaseFoldCount = sizeof kCaseFolds / sizeof kCaseFolds[0];\n\n}  // namespace trovink::web\n";
