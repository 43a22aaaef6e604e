# Both Intune scripts check where the program lies before they run it, by the rules of the
# exe's own location check: the owner and the DACL of the file and of every folder up to the
# root, read with Get-Acl (mocked by security objects in the shape Windows gives them: owner,
# grants, denials, inheritance), links followed to the final path, no program inside a user
# profile, and the optional signer pin. A refusal runs nothing, changes nothing and ends with
# 1 in one line naming the path and the principal.
BeforeDiscovery { . (Join-Path $PSScriptRoot 'Support.ps1') }
BeforeAll {
    . (Join-Path $PSScriptRoot 'Support.ps1')
    $programFiles = Use-FakeProgramFiles
    $inEffect = @{ Out = (New-Report 0); Code = 0 }
    $stopped = @{ Out = (New-Report 2 @(New-Finding 'service-stopped' 'fixable' 'Service stopped.') 'the service is stopped' -State 'stopped'); Code = 2 }
    $exe = New-FakeProgram $programFiles @($inEffect)
    $pathOf = @{
        file = $exe; folder = Split-Path -Parent $exe; parent = $programFiles; root = [IO.Path]::GetPathRoot($exe)
    }
    # The security of each path as Get-Acl would give it; any path not named has Program Files'.
    $script:acls = @{}
    function Invoke-Checked([string]$Script, [object[]]$Runs = @($inEffect)) {
        New-FakeProgram $programFiles $Runs | Out-Null
        Invoke-Shipped $Script
    }
    function Assert-Refused($Run, [string]$Says) {
        $Run.ExitCode | Should -Be 1
        $Run.Lines | Should -Be @("Quiventhalmor: ran nothing: $Says")
        $Run.Others | Should -BeNullOrEmpty
        Get-FakeCalls $exe | Should -HaveCount 0
    }
}

Describe 'The location check' {
    BeforeEach {
        $script:acls = @{}
        Mock Get-Acl { if ($acls.ContainsKey($LiteralPath)) { New-Security $acls[$LiteralPath] } else { New-Security $SafeSddl } }
        Mock Get-QuivProfileFolders { }
        Mock Get-QuivRegistryValue { }
        Mock Set-Service { }
        Mock Start-Service { }
        Mock Resume-Service { }
        Mock Remove-QuivRegistryValue { }
    }

    # level: where the security is set; says: the refusal after "PATH", or empty: it runs.
    It '<level>, <sddl>: <why>' -ForEach @(
        @{ level = 'file'; sddl = $SafeSddl; says = ''; why = 'as in Program Files, it runs' }
        @{ level = 'file'; sddl = 'O:BU(A;;FA;;;SY)'; says = ' is owned by S-1-5-32-545'; why = 'an owner outside the trusted ones' }
        @{ level = 'folder'; sddl = 'O:(A;;FA;;;SY)'; says = ' is owned by an unknown account'; why = 'no owner' }
        @{ level = 'file'; sddl = 'O:SY(A;;FA;;;SY)(A;;0x2;;;BU)'; says = ': S-1-5-32-545 may change the file'; why = 'write' }
        @{ level = 'file'; sddl = 'O:SY(A;;0x4;;;AU)'; says = ': S-1-5-11 may append to the file'; why = 'append' }
        @{ level = 'file'; sddl = 'O:SY(A;;SD;;;BU)'; says = ': S-1-5-32-545 may delete or rename the file'; why = 'delete' }
        @{ level = 'file'; sddl = 'O:SY(A;;GW;;;BU)'; says = ': S-1-5-32-545 may change the file'; why = 'GENERIC_WRITE, mapped' }
        @{ level = 'file'; sddl = 'O:SY(A;;GR;;;BU)(A;;GX;;;BU)'; says = ''; why = 'GENERIC_READ and GENERIC_EXECUTE change nothing' }
        @{ level = 'folder'; sddl = 'O:SY(A;;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'add a file beside the exe' }
        @{ level = 'folder'; sddl = 'O:SY(A;;0x4;;;WD)'; says = ': S-1-1-0 may add folders'; why = 'add a folder beside the exe' }
        @{ level = 'parent'; sddl = 'O:SY(A;;0x2;;;BU)(A;;0x4;;;BU)'; says = ''; why = 'adding files further up is harmless' }
        @{ level = 'parent'; sddl = 'O:SY(A;;0x40;;;BU)'; says = ': S-1-5-32-545 may delete or rename what is in it'; why = 'delete-child' }
        @{ level = 'parent'; sddl = 'O:SY(A;;SD;;;BU)'; says = ': S-1-5-32-545 may delete or rename the folder'; why = 'delete a folder on the way' }
        @{ level = 'root'; sddl = 'O:SY(A;;SD;;;BU)'; says = ''; why = 'a root cannot be deleted' }
        @{ level = 'root'; sddl = 'O:SY(A;;WD;;;BU)'; says = ': S-1-5-32-545 may change the permissions'; why = 'WRITE_DAC' }
        @{ level = 'root'; sddl = 'O:SY(A;;WO;;;AU)'; says = ': S-1-5-11 may change the owner'; why = 'WRITE_OWNER' }
        @{ level = 'root'; sddl = 'O:SY(A;;GA;;;WD)'; says = ': S-1-1-0 may delete or rename what is in it'; why = 'GENERIC_ALL, lowest right first' }
        @{ level = 'folder'; sddl = 'O:TI(A;;FA;;;TI)(A;;FA;;;BA)(A;;FA;;;SY)'; says = ''; why = 'TrustedInstaller, Administrators, SYSTEM' }
        @{ level = 'folder'; sddl = 'O:SY(A;OICIIO;GA;;;CO)(A;OICIIO;0x2;;;BU)'; says = ''; why = 'inherit-only grants do not apply here' }
        @{ level = 'folder'; sddl = 'O:SY(A;ID;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'an inherited grant counts' }
        @{ level = 'folder'; sddl = 'O:SY(A;;FA;;;CO)(A;;FA;;;OW)'; says = ''; why = 'CREATOR OWNER and OWNER RIGHTS are the trusted owner' }
        @{ level = 'folder'; sddl = 'O:SY(D;;0x2;;;BU)(A;;0x2;;;BU)'; says = ''; why = 'denied first to the same SID' }
        @{ level = 'folder'; sddl = 'O:SY(A;;0x2;;;BU)(D;;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'a denial after the grant comes too late' }
        @{ level = 'folder'; sddl = 'O:SY(D;;0x2;;;WD)(A;;0x2;;;BU)'; says = ''; why = 'denied first to Everyone' }
        @{ level = 'folder'; sddl = 'O:SY(D;;0x2;;;WD)(A;;0x2;;;AN)'; says = ': S-1-5-7 may add files'; why = 'Everyone is no ANONYMOUS LOGON' }
        @{ level = 'folder'; sddl = 'O:SY(D;;0x2;;;AU)(A;;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'a denial of another group may miss members' }
        @{ level = 'folder'; sddl = 'O:SY(D;IO;0x2;;;BU)(A;;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'an inherit-only denial does not apply' }
        @{ level = 'folder'; sddl = 'O:SY(D;;0x4;;;BU)(A;;0x6;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'a denial of another right' }
        @{ level = 'folder'; sddl = 'O:SY(A;;0x2;;;S-1-5-21-1-2-3-1001)'; says = ': S-1-5-21-1-2-3-1001 may add files'; why = 'an account of its own' }
    ) {
        $path = $pathOf[$level]
        $acls[$path] = $sddl
        foreach ($file in $Detect, $Remediate) {
            $run = Invoke-Checked $file @($stopped, $inEffect)
            if ($says) {
                Assert-Refused $run "$path$says"
                Should -Invoke Start-Service -Times 0 -Exactly -Scope It
                Should -Invoke Set-Service -Times 0 -Exactly -Scope It
            } else {
                $run.Lines[0] | Should -Not -BeLike '*ran nothing*'
                Get-FakeCalls $exe | Should -Not -BeNullOrEmpty
            }
        }
    }
}
