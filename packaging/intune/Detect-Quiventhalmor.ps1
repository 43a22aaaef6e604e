# Intune Remediations, detection script for Quiventhalmor. Run it as SYSTEM, from a 64-bit or
# a 32-bit PowerShell host, Windows PowerShell 5.1 or later.
#
# Ends with 0 only for the verdict "in effect" (exit code 0 of /status). Every other verdict
# (1 unchecked, 2 fixable, 3 deadline, 4 policy) and a report that is missing or cannot be
# read end with 1, "issue found": a PC whose protection a policy or a deadline has taken away
# counts as unprotected. Intune then runs the remediation script, which mends only 2.
# Writes exactly one line, nothing to standard error: the portal shows the last line of the
# output, at most 2,048 characters, and counts anything on standard error as a script error.
# Runs the exe only where only administrators can change it (Assert-QuivProgramSafe), as
# SYSTEM runs it: otherwise 1, the line naming the path and who else may change it.
# Quiventhalmor-Common.ps1 goes here.

# Returns the summary line: the verdict word, the exit code, the codes of the findings that
# weigh, then the leading cause, which is the first of the heaviest findings as /status picks it.
function Get-QuivSummary($Report) {
    $rank = @{ 'none' = 0; 'deadline' = 1; 'unchecked' = 2; 'fixable' = 3; 'policy' = 4 }
    $weighing = @($Report.findings | Where-Object { $rank[[string]$_.weight] -gt 0 })
    $text = "Quiventhalmor: $($Report.verdict) (exit code $($Report.exitCode))"
    if ($weighing.Count -gt 0) {
        $text += '; findings: ' + (($weighing | ForEach-Object { $_.code }) -join ', ')
        $top = ($weighing | ForEach-Object { $rank[[string]$_.weight] } | Measure-Object -Maximum).Maximum
        $lead = $weighing | Where-Object { $rank[[string]$_.weight] -eq $top } | Select-Object -First 1
        $text += "; $($lead.text)"
    }
    return "$text; $($Report.verdictLine)"
}

try {
    $report = Get-QuivReport (Find-QuivProgram)
    Write-QuivLine (Get-QuivSummary $report)
    if ($report.exitCode -eq 0) { exit 0 }
    exit 1
} catch {
    Write-QuivLine "Quiventhalmor: $($_.Exception.Message)"
    exit 1
}
